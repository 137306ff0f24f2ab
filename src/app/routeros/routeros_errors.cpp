#include "routeros/routeros_errors.h"

TrapError::TrapError(QString routerMessage)
    : Error(std::move(routerMessage))
{
}

QString TrapError::text() const
{
    const QString kind = QStringLiteral("RouterOS trap: the router refused the command");
    return message().isEmpty() ? kind : kind + QStringLiteral(": ") + message();
}

QString SocketError::text() const
{
    return QStringLiteral("SocketException: ") + message();
}

QString IoError::text() const
{
    return QStringLiteral("IOException: ") + message();
}

WordTooLongError::WordTooLongError(quint64 length)
    : Error(QString::number(length))
{
}

QString WordTooLongError::text() const
{
    return QStringLiteral("RouterOS word too long: %1 bytes (at most 4294967295)").arg(message());
}
