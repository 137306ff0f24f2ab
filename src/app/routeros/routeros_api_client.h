#pragma once

#include "core/completion.h"
#include "routeros/reply_row.h"
#include "routeros/router_endpoint.h"
#include "routeros/routeros_wire.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

// A RouterOS API connection: log in, send one command at a time, close. It keeps one slot for the reply it
// waits for; its owner never sends a second command before the first has its reply.
class RouterOsApiClient {
public:
    virtual ~RouterOsApiClient() = default;

    // Opens the connection and logs in. Never fails: a refusal and every error (refused or unreachable
    // connection, TLS failure, a close meanwhile) yield false.
    [[nodiscard]] virtual Completion<bool> login() = 0;
    // Sends one sentence and completes with the reply rows. Fails with TrapError when the router refused the
    // command, StateError("Socket is not open.") when the connection is not open, WordTooLongError,
    // SocketError or IoError; at once with SocketError when the connection closes or the router ends the
    // session ("!fatal"), and with ProtocolError (closing the connection) when the reply breaks the protocol
    // or its limits. A reply that close() forgets never completes: the owner's time-out ends it.
    [[nodiscard]] virtual Completion<Reply> send(const QStringList &words) = 0;
    // Shuts the connection and forgets any reply still awaited.
    virtual void close() = 0;
};

using RouterOsApiClientFactory = std::function<std::unique_ptr<RouterOsApiClient>(const RouterEndpoint &)>;

// The client over TCP (TCP_NODELAY), or over TLS on the same port verified by the system's trust store.
class TcpRouterOsApiClient : public QObject, public RouterOsApiClient {
public:
    explicit TcpRouterOsApiClient(RouterEndpoint endpoint);
    ~TcpRouterOsApiClient() override;

    static std::unique_ptr<RouterOsApiClient> create(const RouterEndpoint &endpoint);

    Completion<bool> login() override;
    Completion<Reply> send(const QStringList &words) override;
    void close() override;

private:
    void onConnected();
    void onReadyRead();
    // Reads what has arrived and takes its sentences; a broken stream ends the connection.
    void takeArrived();
    // Reads what has arrived, at most a bounded amount.
    enum class ReadOutcome { Drained, More, Closed };
    ReadOutcome readIntoDecoder();
    // Takes one complete sentence of the reply being awaited.
    void takeSentence(routeros::RawSentence sentence);
    // Writes and flushes; false when the socket failed.
    bool writeNow(const QByteArray &bytes);
    void finishLogin(bool accepted);
    void finishReply();
    // The connection is over (closed by the peer, a socket error, "!fatal", a broken stream): what waits on it
    // fails with `error` now, and the socket goes.
    void failConnection(std::exception_ptr error);
    void onDisconnected();
    // The peer has gone: what waits fails with the socket's error.
    void lostConnection();
    // The failure of the last socket operation, as the error type the channel tells apart.
    std::exception_ptr socketFailure() const;

    RouterEndpoint _endpoint;
    QTcpSocket *_socket = nullptr;
    routeros::SentenceDecoder _decoder;
    QByteArray _readBuffer;
    std::optional<Completion<bool>> _login;
    std::optional<Completion<Reply>> _reply;
    bool _loginSent = false;
    QList<routeros::RawSentence> _sentences; // of the reply being awaited
    quint64 _replyBytes = 0;                 // their size
};
