#pragma once

#include "platform/clock.h"
#include "platform/routeros_api_client.h"
#include "utils/completion.h"

#include <QCoroTask>
#include <QStringList>

#include <chrono>
#include <memory>

// One authenticated RouterOS API connection whose commands run strictly one after another, in the order they
// were handed in, each with its own time-out. A time-out or a network failure throws the connection away
// (the channel never becomes usable again); the owner builds a new channel to reconnect.
//
// Channels are shared: a command still queued or outstanding keeps its channel alive after the owner let go.
class RouterOSClientV2 : public std::enable_shared_from_this<RouterOSClientV2> {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10'000};
    static constexpr std::chrono::milliseconds loginTimeout{8'000};
    static constexpr std::chrono::milliseconds aliveTimeout{3'000};

    static std::shared_ptr<RouterOSClientV2> create(QString host, QString username, QString password, bool useSsl,
                                                    int port, Clock &clock = Clock::system(),
                                                    RouterOsApiClientFactory factory = {});

    const QString host;
    const QString username;
    const QString password;
    const bool useSsl;
    const int port;

    // Opens the connection and logs in, within 8 seconds. Yields false when refused or unreachable.
    [[nodiscard]] QCoro::Task<bool> login();
    // Queues the command; fails with a wrapped error text when it cannot be run, is refused, or times out.
    [[nodiscard]] QCoro::Task<Reply> talk(QStringList words, Milliseconds timeout = defaultTimeout);
    // A liveness probe through the queue (3 seconds). Never fails.
    [[nodiscard]] QCoro::Task<bool> isAlive();
    // Drops the connection; the channel stays unusable.
    void _resetState();

    // Usable: a client is present and the log-in succeeded.
    bool isUsable() const { return _client && _authenticated; }
    bool hasClient() const { return _client != nullptr; }
    bool isAuthenticated() const { return _authenticated; }

    // The words joined with blanks, comments and script bodies hidden. Only for log lines.
    static QString _commandSummary(const QStringList &words);
    // The words joined with blanks, with `hidden` in place of comment texts and script bodies.
    static QString summarize(const QStringList &words, const QString &hidden);
    // Commands on the queue menus are the only ones whose start and completion are logged.
    static bool _isQueueCommand(const QStringList &words);
    // Whether a failure means the connection is gone (and not that the router refused the command).
    static bool _isSocketError(const std::exception_ptr &error);

private:
    RouterOSClientV2(QString host, QString username, QString password, bool useSsl, int port, Clock &clock,
                     RouterOsApiClientFactory factory);

    // Takes the next place in the queue: the returned completion is the turn before ours, and our own turn
    // counts as finished when `ourTurn` completes.
    Completion<> joinQueue(Completion<> ourTurn);
    QCoro::Task<Reply> runTurn(QStringList words, Milliseconds timeout);
    // Waits for the client's reply, or fails with a TimeoutError after `timeout`. A forgotten reply (the
    // client was closed meanwhile) is left to the time-out.
    QCoro::Task<Reply> replyWithin(QCoro::Task<Reply> reply, Milliseconds timeout);

    Clock &_clock;
    RouterOsApiClientFactory _factory;
    std::unique_ptr<RouterOsApiClient> _client;
    bool _authenticated = false;
    Completion<> _queueTail;
};
