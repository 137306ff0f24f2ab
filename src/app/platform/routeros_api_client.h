#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "platform/reply_row.h"
#include "platform/routeros_wire.h"
#include "utils/completion.h"

class QTcpSocket;

using Reply = QList<ReplyRow>;

struct RouterOsApiClientParams {
    QString host;
    QString username;
    QString password;
    bool useSsl = false;
    int port = 2752;
};

// A RouterOS API connection: log in, send one command at a time, close. It keeps one slot for the reply it
// waits for; its owner never sends a second command before the first has its reply.
class RouterOsApiClient {
public:
    virtual ~RouterOsApiClient() = default;

    // Opens the connection and logs in. Never fails: a refusal and every error yield false.
    [[nodiscard]] virtual QCoro::Task<bool> login() = 0;
    // Sends one sentence and yields the reply rows. Fails with TrapError when the router refused the command,
    // StateError("Socket is not open.") when the connection is not open, WordTooLongError, SocketError, and
    // ReplyAbandoned when close() forgets the reply.
    [[nodiscard]] virtual QCoro::Task<Reply> send(QStringList words) = 0;
    // Shuts the connection and forgets any reply still awaited.
    virtual void close() = 0;
};

using RouterOsApiClientFactory = std::function<std::unique_ptr<RouterOsApiClient>(const RouterOsApiClientParams &)>;

// The reply rows of a reply's sentences: "!" words are skipped, "=name=value" words give attributes (a later
// one of the same name wins), other words are ignored, and a sentence without attributes gives no row.
Reply replyRows(const QList<routeros::RawSentence> &sentences);
Reply replyRows(const QList<QStringList> &sentences);

// The client over TCP (TCP_NODELAY), or over TLS on the same port verified by the system's trust store.
class TcpRouterOsApiClient : public QObject, public RouterOsApiClient {
    Q_OBJECT
public:
    explicit TcpRouterOsApiClient(RouterOsApiClientParams params);
    ~TcpRouterOsApiClient() override;

    static std::unique_ptr<RouterOsApiClient> create(const RouterOsApiClientParams &params);

    QCoro::Task<bool> login() override;
    QCoro::Task<Reply> send(QStringList words) override;
    void close() override;

private:
    QCoro::Task<void> openConnection();
    // Writes one sentence and waits for the sentences of its reply, up to the first containing "!done".
    QCoro::Task<QList<routeros::RawSentence>> exchange(QStringList words);
    void onReadyRead();
    void abandonWaiters();

    RouterOsApiClientParams _params;
    QTcpSocket *_socket = nullptr;
    routeros::SentenceDecoder _decoder;
    std::optional<Completion<>> _connecting;
    std::optional<Completion<QList<routeros::RawSentence>>> _pending;
    QList<routeros::RawSentence> _pendingSentences;
};
