#include "services/routeros_client_v2.h"

#include "platform/routeros_errors.h"
#include "utils/log.h"

namespace {
const QString notUsableText = QStringLiteral("اتصال برقرار نشده یا احراز هویت انجام نشده");
const QString commandFailedPrefix = QStringLiteral("خطا در اجرای دستور: ");

Completion<> completed()
{
    Completion<> done;
    done.resolve();
    return done;
}

// Completes a turn of the queue however the turn ends.
struct TurnFinished {
    Completion<> turn;
    ~TurnFinished() { turn.resolve(); }
};
} // namespace

RouterOSClientV2::RouterOSClientV2(QString host_, QString username_, QString password_, bool useSsl_, int port_,
                                   Clock &clock, RouterOsApiClientFactory factory)
    : host(std::move(host_))
    , username(std::move(username_))
    , password(std::move(password_))
    , useSsl(useSsl_)
    , port(port_)
    , _clock(clock)
    , _factory(factory ? std::move(factory) : RouterOsApiClientFactory(&TcpRouterOsApiClient::create))
    , _queueTail(completed())
{
}

std::shared_ptr<RouterOSClientV2> RouterOSClientV2::create(QString host, QString username, QString password,
                                                           bool useSsl, int port, Clock &clock,
                                                           RouterOsApiClientFactory factory)
{
    return std::shared_ptr<RouterOSClientV2>(new RouterOSClientV2(
        std::move(host), std::move(username), std::move(password), useSsl, port, clock, std::move(factory)));
}

QCoro::Task<bool> RouterOSClientV2::login()
{
    auto self = shared_from_this();
    try {
        _client = _factory(RouterOsApiClientParams{host, username, password, useSsl, port});
        RouterOsApiClient *client = _client.get();
        bool accepted = false;
        try {
            // (The text is built before the await: g++ 12 miscompiles temporaries inside a co_await expression.)
            const QString what = QStringLiteral("RouterOS login");
            accepted = co_await _clock.timeout(client->login(), loginTimeout, what);
        } catch (const TimeoutError &) {
            accepted = false;
        }
        // A reset during the log-in took the client away: that log-in no longer counts.
        if (!accepted || _client.get() != client) {
            co_return false;
        }
        _authenticated = true;
        _queueTail = completed();
        logLine(QStringLiteral("[ROUTEROS_QUEUE] login ok (%1:%2)").arg(host).arg(port));
        co_return true;
    } catch (...) {
        const auto error = std::current_exception();
        _resetState();
        throw wrapError(QStringLiteral("خطا در اتصال: "), error);
    }
}

Completion<> RouterOSClientV2::joinQueue(Completion<> ourTurn)
{
    Completion<> previous = _queueTail;
    _queueTail = std::move(ourTurn);
    return previous;
}

QCoro::Task<Reply> RouterOSClientV2::talk(QStringList words, Milliseconds timeout)
{
    if (!isUsable()) {
        throw AppError(notUsableText);
    }
    auto self = shared_from_this();
    TurnFinished finished;
    Completion<> previous = joinQueue(finished.turn);
    co_await previous; // queue turns always complete without error
    co_return co_await runTurn(std::move(words), timeout);
}

QCoro::Task<Reply> RouterOSClientV2::runTurn(QStringList words, Milliseconds timeout)
{
    const QString summary = _commandSummary(words);
    const bool queueCommand = _isQueueCommand(words);
    const qint64 started = _clock.monotonicMs();
    if (queueCommand) {
        logLine(QStringLiteral("[ROUTEROS_QUEUE] start: ") + summary);
    }
    try {
        if (!isUsable()) {
            throw AppError(notUsableText);
        }
        const Reply rows = co_await replyWithin(_client->send(std::move(words)), timeout);
        if (queueCommand) {
            logLine(
                QStringLiteral("[ROUTEROS_QUEUE] done in %1ms: %2").arg(_clock.monotonicMs() - started).arg(summary));
        }
        co_return rows;
    } catch (const TimeoutError &timeoutError) {
        logLine(QStringLiteral("[ROUTEROS_QUEUE] timeout after %1ms: %2 | %3")
                    .arg(_clock.monotonicMs() - started)
                    .arg(summary, timeoutError.text()));
        _resetState();
        throw AppError(commandFailedPrefix + timeoutError.text());
    } catch (...) {
        const auto error = std::current_exception();
        const bool networkError = _isSocketError(error);
        if (queueCommand || networkError) {
            logLine(QStringLiteral("[ROUTEROS_QUEUE] failed after %1ms: %2 | %3")
                        .arg(_clock.monotonicMs() - started)
                        .arg(summary, errorText(error)));
        }
        if (networkError) {
            _resetState();
        }
        throw wrapError(commandFailedPrefix, error);
    }
}

QCoro::Task<Reply> RouterOSClientV2::replyWithin(QCoro::Task<Reply> reply, Milliseconds timeout)
{
    Completion<Reply> race;
    [](QCoro::Task<Reply> pending, Completion<Reply> result) -> QCoro::Task<void> {
        try {
            result.resolve(co_await std::move(pending));
        } catch (const ReplyAbandoned &) {
            // The reply was forgotten; the time-out below ends the command.
        } catch (...) {
            result.reject(std::current_exception());
        }
    }(std::move(reply), race);
    Timer expiry = _clock.singleShot(timeout, [race, timeout]() mutable {
        race.reject(std::make_exception_ptr(TimeoutError(QStringLiteral("no reply from the router"), timeout)));
    });
    co_return co_await race;
}

QCoro::Task<bool> RouterOSClientV2::isAlive()
{
    if (!isUsable()) {
        co_return false;
    }
    auto self = shared_from_this();
    TurnFinished finished;
    Completion<> previous = joinQueue(finished.turn);
    co_await previous;
    if (!isUsable()) {
        co_return false;
    }
    try {
        QStringList probe{QStringLiteral("/system/identity/print")};
        co_await replyWithin(_client->send(std::move(probe)), aliveTimeout);
        co_return true;
    } catch (...) {
        logLine(QStringLiteral("[ROUTEROS_QUEUE] isAlive failed: ") + errorText(std::current_exception()));
    }
    _resetState();
    co_return false;
}

void RouterOSClientV2::_resetState()
{
    logLine(QStringLiteral("[ROUTEROS_QUEUE] resetting connection state"));
    _authenticated = false;
    if (auto client = std::move(_client)) {
        try {
            client->close();
        } catch (...) {
        }
    }
    _queueTail = completed();
}

QString RouterOSClientV2::_commandSummary(const QStringList &words)
{
    return summarize(words, QStringLiteral("<hidden>"));
}

QString RouterOSClientV2::summarize(const QStringList &words, const QString &hidden)
{
    static const QString comment = QStringLiteral("=comment=");
    static const QString source = QStringLiteral("=source=");
    QStringList shown;
    shown.reserve(words.size());
    for (const QString &word : words) {
        if (word.startsWith(comment)) {
            shown.append(comment + hidden);
        } else if (word.startsWith(source)) {
            shown.append(source + hidden);
        } else {
            shown.append(word);
        }
    }
    return shown.join(QLatin1Char(' '));
}

bool RouterOSClientV2::_isQueueCommand(const QStringList &words)
{
    return !words.isEmpty() && words.first().startsWith(QLatin1String("/queue/"));
}

bool RouterOSClientV2::_isSocketError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TrapError &) {
        return false;
    } catch (const SocketError &) {
        return true;
    } catch (const IoError &) {
        return true;
    } catch (const StateError &) {
        return true;
    } catch (...) {
    }
    const QString text = errorText(error).toLower();
    static const char *const markers[] = {"socket",      "connection reset", "connection refused",
                                          "broken pipe", "closed",           "not open"};
    for (const char *marker : markers) {
        if (text.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}
