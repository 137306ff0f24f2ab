#pragma once

// Misbehaviour on demand: for the next command(s) whose word begins with a prefix, delay the reply, drop
// it, refuse, close the connection, split the bytes, corrupt them, end the session with "!fatal", or answer as
// a hostile router would (without end, with a giant word or sentence, a byte at a time).

#include <QByteArray>
#include <QList>
#include <QString>

enum class SimFaultKind {
    Delay,           // reply after `delayMs` (on the simulator's clock)
    NeverAnswer,     // no reply at all
    Trap,            // "!trap" with `message`, then "!done"
    CloseBefore,     // close the connection instead of replying
    CloseAfter,      // reply, then close the connection
    RefuseLogin,     // answer "/login" as for a wrong password, whatever was sent
    Pieces,          // write the reply in pieces of `pieceBytes`, one per event-loop turn, 1 ms apart
    MalformedLength, // a reserved length byte (0xF8) before the reply
    InvalidUtf8,     // every "!re" (else the "!done") carries a comment of `bytes` that are not UTF-8
    Fatal,           // "!fatal" with `message`, then close
    // A hostile router (sim_hostile):
    Endless,   // "!re" rows without end, until the connection closes
    GiantWord, // a "!re" whose word is announced as `amount` bytes (default just under 4 GiB), then endless filler
    ManyWords, // one "!re" of `amount` three-byte words (default 1,000,001), then "!done"
    Trickle,   // the reply one byte every `delayMs` (default 100) on the simulator's clock
};

struct SimFault {
    static constexpr int always = -1;

    SimFaultKind kind = SimFaultKind::NeverAnswer;
    // Commands whose word begins with it, or whose words joined by blanks do when it is longer than the word
    // ("/ip/firewall/raw/print ?" takes only the filtered prints); empty: every command, "/login" included.
    QString prefix;
    int times = 1; // how many commands it hits, or `always`
    int delayMs = 0;
    int pieceBytes = 1;
    quint64 amount = 0; // a giant word's bytes, a sentence's words; 0: the default
    QString message;
    QByteArray bytes;

    static SimFault delay(int ms, QString prefix = {}, int times = 1);
    static SimFault neverAnswer(QString prefix = {}, int times = 1);
    static SimFault trap(QString message, QString prefix = {}, int times = 1);
    static SimFault closeBefore(QString prefix = {}, int times = 1);
    static SimFault closeAfter(QString prefix = {}, int times = 1);
    static SimFault refuseLogin(int times = 1);
    static SimFault pieces(int pieceBytes, QString prefix = {}, int times = 1);
    static SimFault malformedLength(QString prefix = {}, int times = 1);
    // Without bytes: an Arabic-script comment in Windows-1256 ("سلام علي").
    static SimFault invalidUtf8(QString prefix = {}, int times = 1, QByteArray bytes = {});
    static SimFault fatal(QString message, QString prefix = {}, int times = 1);
    static SimFault hostile(SimFaultKind kind, quint64 amount = 0, QString prefix = {}, int times = 1);

    // The command-line form KIND[=ARG][@PREFIX][#COUNT], e.g. "delay=500@/ip/arp#always". Throws AppError.
    static SimFault parse(const QString &faultText);
    // What parse() accepts, for --help.
    static QString syntaxHelp();

    bool hits(const QStringList &words) const;
};

// The armed faults. A command takes every fault that hits it, and each of those counts one use.
class SimFaultPlan {
public:
    void add(SimFault fault);
    void clear() { _faults.clear(); }
    bool isEmpty() const { return _faults.isEmpty(); }
    qsizetype size() const { return _faults.size(); }
    QList<SimFault> take(const QStringList &words);

private:
    QList<SimFault> _faults;
};
