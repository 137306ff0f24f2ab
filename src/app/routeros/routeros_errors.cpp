#include "routeros/routeros_errors.h"

namespace {
// RouterOS's trap categories, as its API manual names them.
QString categoryName(int category)
{
    switch (category) {
    case 0:
        return QStringLiteral("missing item or command");
    case 1:
        return QStringLiteral("argument value failure");
    case 2:
        return QStringLiteral("execution of command interrupted");
    case 3:
        return QStringLiteral("scripting related failure");
    case 4:
        return QStringLiteral("general failure");
    case 5:
        return QStringLiteral("API related failure");
    case 6:
        return QStringLiteral("TTY related failure");
    case 7:
        return QStringLiteral("value generated with :return command");
    default:
        return QStringLiteral("unknown category");
    }
}
} // namespace

TrapError::TrapError(QString routerMessage, std::optional<int> category)
    : Error(std::move(routerMessage))
    , _category(category)
{
}

QString TrapError::text() const
{
    const QString kind = QStringLiteral("RouterOS trap: the router refused the command");
    if (!_category) {
        return kind;
    }
    return kind + QStringLiteral(" (category %1: %2)").arg(*_category).arg(categoryName(*_category));
}

QString SocketError::text() const
{
    return QStringLiteral("SocketException: ") + message();
}

QString IoError::text() const
{
    return QStringLiteral("IOException: ") + message();
}

QString ProtocolError::text() const
{
    return QStringLiteral("RouterOS protocol error: ") + message();
}

WordTooLongError::WordTooLongError(quint64 length)
    : Error(QString::number(length))
{
}

QString WordTooLongError::text() const
{
    return QStringLiteral("RouterOS word too long: %1 bytes (at most 4294967295)").arg(message());
}
