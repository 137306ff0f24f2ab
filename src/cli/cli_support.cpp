#include "cli_support.h"

#include "core/app_error.h"
#include "routeros/routeros_errors.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace {
const QString defaultHost = QStringLiteral("192.168.88.1");
const QString defaultUser = QStringLiteral("admin");
constexpr int defaultTimeoutSeconds = 10;
} // namespace

void addRouterOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {QStringLiteral("host"), QStringLiteral("Router address."), QStringLiteral("address"), defaultHost},
        {QStringLiteral("user"), QStringLiteral("RouterOS user name."), QStringLiteral("name"), defaultUser},
        {QStringLiteral("port"), QStringLiteral("API port."), QStringLiteral("port"),
         QString::number(RouterEndpoint::apiPort)},
        {QStringLiteral("tls"), QStringLiteral("Use TLS, verified against the system's trust store.")},
        {QStringLiteral("timeout"), QStringLiteral("Time-out in seconds."), QStringLiteral("seconds"),
         QString::number(defaultTimeoutSeconds)},
        {QStringLiteral("text-encoding"), QStringLiteral("Code page of router texts that are not UTF-8."),
         QStringLiteral("name"), RouterTextEncodings::name(RouterTextEncodings::defaultEncoding)},
    });
}

std::optional<RouterOptions> routerOptions(const QCommandLineParser &parser)
{
    RouterOptions options;
    options.endpoint.host = parser.value(QStringLiteral("host"));
    options.endpoint.username = parser.value(QStringLiteral("user"));
    options.endpoint.useSsl = parser.isSet(QStringLiteral("tls"));
    bool portOk = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    if (!portOk || port < 1 || port > 65535) {
        err() << "--port takes a number from 1 to 65535\n";
        return std::nullopt;
    }
    options.endpoint.port = static_cast<quint16>(port);
    bool timeoutOk = false;
    const int seconds = parser.value(QStringLiteral("timeout")).toInt(&timeoutOk);
    if (!timeoutOk || seconds < 1 || seconds > 3600) {
        err() << "--timeout takes a number of seconds from 1 to 3600\n";
        return std::nullopt;
    }
    options.timeout = std::chrono::seconds(seconds);
    options.timeoutGiven = parser.isSet(QStringLiteral("timeout"));
    const std::optional<RouterTextEncoding> encoding =
        RouterTextEncodings::fromName(parser.value(QStringLiteral("text-encoding")));
    if (!encoding) {
        err() << "--text-encoding takes windows-1256, windows-1252, windows-1251 or utf-8\n";
        return std::nullopt;
    }
    options.textEncoding = *encoding;
    return options;
}

std::optional<QString> readSecretLine(const char *prompt)
{
    std::string line;
    bool read = false;
#ifdef Q_OS_UNIX
    if (isatty(STDIN_FILENO)) {
        // Typed at a terminal: asked for, and not echoed.
        std::fputs(prompt, stderr);
        termios saved{};
        tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
        read = static_cast<bool>(std::getline(std::cin, line));
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    } else
#endif
    {
        read = static_cast<bool>(std::getline(std::cin, line));
    }
    if (!read) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return QString::fromStdString(line);
}

QString readPassword()
{
    if (qEnvironmentVariableIsSet("TORNVALE_PASSWORD")) {
        return qEnvironmentVariable("TORNVALE_PASSWORD");
    }
    return readSecretLine("Password: ").value_or(QString());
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

HeldOutput::HeldOutput()
{
    out().flush();
    out().setString(&_text);
}

HeldOutput::~HeldOutput()
{
    out().flush();
    static QFile standardOutput;
    if (!standardOutput.isOpen()) {
        standardOutput.open(stdout, QIODevice::WriteOnly);
    }
    out().setDevice(&standardOutput);
    if (_released) {
        out() << _text;
        out().flush();
    }
}

void HeldOutput::release()
{
    _released = true;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

void reportFailure(const std::exception_ptr &failure)
{
    err() << errorText(failure) << '\n';
    if (const TrapError *trap = findCause<TrapError>(failure); trap && !trap->routerMessage().isEmpty()) {
        err() << "The router said: " << trap->routerMessage() << '\n';
    }
}

QCoro::Task<std::shared_ptr<RouterOSClientV2>> logInChannel(RouterOptions options)
{
    RouterEndpoint endpoint = std::move(options.endpoint);
    endpoint.password = readPassword();
    auto texts = std::make_shared<RouterTextDecoding>();
    texts->setEncoding(options.textEncoding);
    auto channel = RouterOSClientV2::create(endpoint, Clock::system(), {}, std::move(texts));
    if (!co_await channel->login()) {
        err() << "Login refused or router unreachable: " << endpoint.address() << '\n';
        channel->reset();
        co_return std::shared_ptr<RouterOSClientV2>();
    }
    co_return channel;
}

void printResult(bool json, const QByteArray &jsonLine, const QString &text)
{
    if (json) {
        out() << jsonLine << '\n';
    } else {
        out() << text << '\n';
    }
}

CliTarget parseTarget(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.split(QLatin1Char(':')).size() == 6) {
        return {QString(), trimmed};
    }
    return {trimmed, std::nullopt};
}

bool isIpv4Address(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool isMacAddress(const QString &text)
{
    static const QRegularExpression mac(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
    return mac.match(text).hasMatch();
}

void printTable(const QList<QStringList> &rows)
{
    if (rows.isEmpty()) {
        return;
    }
    QList<qsizetype> widths(rows.first().size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype column = 0; column < row.size() && column < widths.size(); ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype column = 0; column < row.size(); ++column) {
            line += column + 1 < row.size() ? row[column].leftJustified(widths.value(column) + 2) : row[column];
        }
        out() << line << '\n';
    }
}
