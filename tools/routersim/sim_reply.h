#pragma once

// Builds the bytes of the reply to one command: its sentences, each carrying the command's tag, encoded
// straight into one buffer so that a large print is written to the socket at once.

#include "sim_item.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// A refusal raised anywhere in command handling; the dispatcher turns it into "!trap" + "!done".
class SimTrap : public std::exception {
public:
    explicit SimTrap(QString message, int category = -1);
    const QString &message() const { return _message; }
    int category() const { return _category; }
    const char *what() const noexcept override { return "RouterOS trap"; }

private:
    QString _message;
    int _category;
};

class SimReply {
public:
    explicit SimReply(std::optional<QString> tag = std::nullopt);

    // "!re" with the item's properties: all of them (".id" first) or only those of `proplist`, in its order.
    void row(const SimItem &item, SimPropertyLookup *proplist = nullptr);
    // Room for this many more bytes, so that a large print grows its buffer once.
    void reserve(qsizetype more) { _bytes.reserve(_bytes.size() + more); }
    // "!re" with the given attributes in order.
    void re(const SimProperties &attributes);
    void done();
    // "!done" with "=ret=" (the id of a new item, a count, a log-in challenge).
    void doneWithRet(const QByteArray &ret);
    void trap(const QString &message, int category = -1);
    void empty();
    // "!fatal" and its reason (a plain word); the connection is closed after it.
    void fatal(const QString &reason);

    // Every later "!re" (or, when there is none, the "!done") carries `name` with these raw bytes instead
    // of its own value, to put text that is not UTF-8 on the wire.
    void overrideAttribute(QByteArray name, QByteArray rawValue);

    const QByteArray &bytes() const { return _bytes; }
    int rows() const { return _rows; }
    bool isFinished() const { return _finished; }
    bool isFatal() const { return _fatal; }

private:
    void begin(const char *replyWord);
    void attribute(QByteArrayView name, QByteArrayView value);
    void word(QByteArrayView bytes);
    void end();

    QByteArray _bytes;
    QByteArray _tagWord; // ".tag=X", empty without a tag
    QByteArray _overrideName;
    QByteArray _overrideValue;
    int _rows = 0;
    bool _finished = false;
    bool _fatal = false;
};
