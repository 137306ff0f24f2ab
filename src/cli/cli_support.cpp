#include "cli_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

void addRouterOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {QStringLiteral("host"), QStringLiteral("Router address (default 192.168.88.1)."), QStringLiteral("address"),
         QStringLiteral("192.168.88.1")},
        {QStringLiteral("user"), QStringLiteral("RouterOS user name (default admin)."), QStringLiteral("name"),
         QStringLiteral("admin")},
        {QStringLiteral("port"), QStringLiteral("API port (default 2752)."), QStringLiteral("port"),
         QStringLiteral("2752")},
        {QStringLiteral("tls"), QStringLiteral("Use TLS, verified against the system's trust store.")},
        {QStringLiteral("timeout"), QStringLiteral("Command time-out in seconds (default 10)."),
         QStringLiteral("seconds"), QStringLiteral("10")},
    });
}

RouterOptions routerOptions(const QCommandLineParser &parser)
{
    RouterOptions options;
    options.host = parser.value(QStringLiteral("host"));
    options.username = parser.value(QStringLiteral("user"));
    options.port = parser.value(QStringLiteral("port")).toInt();
    options.useSsl = parser.isSet(QStringLiteral("tls"));
    options.timeoutSeconds = std::max(1, parser.value(QStringLiteral("timeout")).toInt());
    return options;
}

QString readPassword()
{
    if (qEnvironmentVariableIsSet("TORNVALE_PASSWORD")) {
        return qEnvironmentVariable("TORNVALE_PASSWORD");
    }
    std::string line;
#ifdef Q_OS_UNIX
    if (isatty(STDIN_FILENO)) {
        std::fputs("Password: ", stderr);
        termios saved{};
        tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
        std::getline(std::cin, line);
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
        return QString::fromStdString(line);
    }
#endif
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return QString::fromStdString(line);
}

QByteArray rowJson(const ReplyRow &row)
{
    QJsonObject object;
    for (const auto &[name, value] : row) {
        object.insert(name, value);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}
