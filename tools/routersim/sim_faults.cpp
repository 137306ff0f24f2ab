#include "sim_faults.h"

#include "core/app_error.h"
#include "routeros/routeros_wire.h"

#include <QRegularExpression>

namespace {
const QString loginWord = QStringLiteral("/login");

SimFault make(SimFaultKind kind, QString prefix, int times)
{
    SimFault fault;
    fault.kind = kind;
    fault.prefix = std::move(prefix);
    fault.times = times;
    return fault;
}

struct KindName {
    const char *name;
    SimFaultKind kind;
    bool takesArgument;
};

constexpr KindName kindNames[] = {
    {"delay", SimFaultKind::Delay, true},
    {"never", SimFaultKind::NeverAnswer, false},
    {"trap", SimFaultKind::Trap, true},
    {"close-before", SimFaultKind::CloseBefore, false},
    {"close-after", SimFaultKind::CloseAfter, false},
    {"refuse-login", SimFaultKind::RefuseLogin, false},
    {"pieces", SimFaultKind::Pieces, true},
    {"bad-length", SimFaultKind::MalformedLength, false},
    {"bad-utf8", SimFaultKind::InvalidUtf8, false},
    {"fatal", SimFaultKind::Fatal, true},
    {"endless", SimFaultKind::Endless, false},
    {"giant-word", SimFaultKind::GiantWord, false},
    {"many-words", SimFaultKind::ManyWords, false},
    {"trickle", SimFaultKind::Trickle, false},
};
} // namespace

SimFault SimFault::delay(int ms, QString prefix, int times)
{
    SimFault fault = make(SimFaultKind::Delay, std::move(prefix), times);
    fault.delayMs = ms;
    return fault;
}

SimFault SimFault::neverAnswer(QString prefix, int times)
{
    return make(SimFaultKind::NeverAnswer, std::move(prefix), times);
}

SimFault SimFault::trap(QString message, QString prefix, int times)
{
    SimFault fault = make(SimFaultKind::Trap, std::move(prefix), times);
    fault.message = std::move(message);
    return fault;
}

SimFault SimFault::closeBefore(QString prefix, int times)
{
    return make(SimFaultKind::CloseBefore, std::move(prefix), times);
}

SimFault SimFault::closeAfter(QString prefix, int times)
{
    return make(SimFaultKind::CloseAfter, std::move(prefix), times);
}

SimFault SimFault::refuseLogin(int times)
{
    return make(SimFaultKind::RefuseLogin, loginWord, times);
}

SimFault SimFault::pieces(int pieceBytes, QString prefix, int times)
{
    SimFault fault = make(SimFaultKind::Pieces, std::move(prefix), times);
    fault.pieceBytes = std::max(1, pieceBytes);
    return fault;
}

SimFault SimFault::malformedLength(QString prefix, int times)
{
    return make(SimFaultKind::MalformedLength, std::move(prefix), times);
}

SimFault SimFault::invalidUtf8(QString prefix, int times, QByteArray bytes)
{
    SimFault fault = make(SimFaultKind::InvalidUtf8, std::move(prefix), times);
    fault.bytes = bytes.isEmpty() ? QByteArray("\xD3\xE1\xC7\xE3 \xDA\xE1\xED") : std::move(bytes);
    return fault;
}

SimFault SimFault::fatal(QString message, QString prefix, int times)
{
    SimFault fault = make(SimFaultKind::Fatal, std::move(prefix), times);
    fault.message = std::move(message);
    return fault;
}

SimFault SimFault::hostile(SimFaultKind kind, quint64 amount, QString prefix, int times)
{
    SimFault fault = make(kind, std::move(prefix), times);
    if (kind == SimFaultKind::Trickle) {
        fault.delayMs = int(amount);
    } else {
        fault.amount = amount;
    }
    return fault;
}

bool SimFault::hits(const QStringList &words) const
{
    const QString commandWord = words.value(0);
    if (kind == SimFaultKind::RefuseLogin) {
        return commandWord == loginWord;
    }
    if (commandWord.startsWith(prefix)) {
        return true;
    }
    // A prefix that reaches past the command word ("/ip/firewall/raw/print ?": the filtered prints only).
    return prefix.size() > commandWord.size() && words.join(QLatin1Char(' ')).startsWith(prefix);
}

QString SimFault::syntaxHelp()
{
    return QStringLiteral(
        "KIND[=ARG][@PREFIX][#COUNT]\n"
        "  KIND: delay=MS | never | trap=MESSAGE | close-before | close-after | refuse-login |\n"
        "        pieces=BYTES | bad-length | bad-utf8 | fatal=MESSAGE |\n"
        "        endless | giant-word[=BYTES] | many-words[=WORDS] | trickle[=MS]\n"
        "  PREFIX: commands whose word begins with it (e.g. /ip/arp), or whose words joined by blanks do\n"
        "          (e.g. \"/ip/firewall/raw/print ?\": the filtered prints); default every command, /login included\n"
        "  COUNT: a number, once (default) or always\n"
        "  examples: delay=800@/ip/dhcp-server/lease/print#always  never@/system/identity#2\n"
        "            trap=failure: busy#once  pieces=3  refuse-login#2");
}

SimFault SimFault::parse(const QString &faultText)
{
    QString rest = faultText.trimmed();
    int times = 1;
    static const QRegularExpression countPattern(QStringLiteral("#(\\d+|once|always)$"));
    if (const auto count = countPattern.match(rest); count.hasMatch()) {
        const QString text = count.captured(1);
        times = text == QLatin1String("always") ? always : text == QLatin1String("once") ? 1 : text.toInt();
        rest.chop(count.capturedLength());
    }
    QString prefix;
    static const QRegularExpression prefixPattern(QStringLiteral("@(/[^@]*)$"));
    if (const auto path = prefixPattern.match(rest); path.hasMatch()) {
        prefix = path.captured(1);
        rest.chop(path.capturedLength());
    }
    const qsizetype equals = rest.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? rest : rest.left(equals);
    const QString argument = equals < 0 ? QString() : rest.mid(equals + 1);
    for (const KindName &candidate : kindNames) {
        if (name != QLatin1String(candidate.name)) {
            continue;
        }
        if (candidate.takesArgument && argument.isEmpty()) {
            throw AppError(QStringLiteral("fault \"%1\": %2 needs =ARG").arg(faultText, name));
        }
        SimFault fault = make(candidate.kind, prefix, times);
        bool numberOk = true;
        switch (candidate.kind) {
        case SimFaultKind::Delay:
            fault.delayMs = argument.toInt(&numberOk);
            numberOk = numberOk && fault.delayMs >= 0;
            break;
        case SimFaultKind::Pieces:
            fault.pieceBytes = argument.toInt(&numberOk);
            numberOk = numberOk && fault.pieceBytes > 0;
            break;
        case SimFaultKind::Trap:
        case SimFaultKind::Fatal:
            fault.message = argument;
            break;
        case SimFaultKind::InvalidUtf8:
            fault = invalidUtf8(prefix, times);
            break;
        case SimFaultKind::RefuseLogin:
            fault.prefix = loginWord;
            break;
        case SimFaultKind::GiantWord:
        case SimFaultKind::ManyWords:
        case SimFaultKind::Trickle:
            if (!argument.isEmpty()) {
                const quint64 amount = argument.toULongLong(&numberOk);
                numberOk = numberOk && amount > 0 && amount <= routeros::maxWordLength;
                fault = hostile(candidate.kind, amount, prefix, times);
            }
            break;
        default:
            break;
        }
        if (!numberOk) {
            throw AppError(QStringLiteral("fault \"%1\": \"%2\" is not a valid number").arg(faultText, argument));
        }
        return fault;
    }
    throw AppError(QStringLiteral("fault \"%1\": unknown kind \"%2\"").arg(faultText, name));
}

void SimFaultPlan::add(SimFault fault)
{
    if (fault.times != 0) {
        _faults.append(std::move(fault));
    }
}

QList<SimFault> SimFaultPlan::take(const QStringList &words)
{
    QList<SimFault> hit;
    for (qsizetype i = 0; i < _faults.size();) {
        SimFault &fault = _faults[i];
        if (!fault.hits(words)) {
            ++i;
            continue;
        }
        hit.append(fault);
        if (fault.times != SimFault::always && --fault.times == 0) {
            _faults.removeAt(i);
        } else {
            ++i;
        }
    }
    return hit;
}
