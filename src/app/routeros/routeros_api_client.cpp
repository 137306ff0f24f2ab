#include "routeros/routeros_api_client.h"

#include "core/log.h"
#include "routeros/routeros_errors.h"

#include <QSslSocket>
#include <QThreadPool>
#include <QTcpSocket>

TcpRouterOsApiClient::TcpRouterOsApiClient(RouterEndpoint endpoint)
    : _endpoint(std::move(endpoint))
{
}

TcpRouterOsApiClient::~TcpRouterOsApiClient()
{
    close();
}

std::unique_ptr<RouterOsApiClient> TcpRouterOsApiClient::create(const RouterEndpoint &endpoint)
{
    return std::make_unique<TcpRouterOsApiClient>(endpoint);
}

Completion<bool> TcpRouterOsApiClient::login()
{
    close();
    Completion<bool> result;
    _login = result;
    _loginSent = false;

    if (_endpoint.useSsl) {
        auto *ssl = new QSslSocket(this);
        _socket = ssl;
        // Certificates are checked against the system's trust store; there is no override.
        connect(ssl, &QSslSocket::encrypted, this, &TcpRouterOsApiClient::onConnected);
        connect(ssl, &QSslSocket::sslErrors, this, [this] { finishLogin(false); });
    } else {
        _socket = new QTcpSocket(this);
        connect(_socket, &QTcpSocket::connected, this, &TcpRouterOsApiClient::onConnected);
    }
    // A lost connection ends what waits on it at once (the log-in, or a command's reply); the owner's time-out
    // is left for a router that stays silent.
    connect(_socket, &QAbstractSocket::errorOccurred, this, &TcpRouterOsApiClient::onDisconnected);
    connect(_socket, &QAbstractSocket::disconnected, this, &TcpRouterOsApiClient::onDisconnected);
    connect(_socket, &QIODevice::readyRead, this, &TcpRouterOsApiClient::onReadyRead);

    if (auto *ssl = qobject_cast<QSslSocket *>(_socket)) {
        ssl->connectToHostEncrypted(_endpoint.host, _endpoint.port);
    } else {
        // Unbuffered writes go straight to the kernel: no write notifier is armed and disarmed per command.
        _socket->connectToHost(_endpoint.host, _endpoint.port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    return result;
}

void TcpRouterOsApiClient::onConnected()
{
    if (!_login || _loginSent) {
        return;
    }
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QStringList words{QStringLiteral("/login"), QStringLiteral("=name=") + _endpoint.username,
                            QStringLiteral("=password=") + _endpoint.password};
    _loginSent = true;
    _sentences.clear();
    _replyBytes = 0;
    if (!writeNow(routeros::encodeSentence(words))) {
        finishLogin(false);
    }
}

void TcpRouterOsApiClient::finishLogin(bool accepted)
{
    if (!_login) {
        return;
    }
    Completion<bool> result = *_login;
    _login.reset();
    _sentences.clear();
    result.resolve(accepted);
}

Completion<Reply> TcpRouterOsApiClient::send(const QStringList &words)
{
    if (!_socket || _socket->state() != QAbstractSocket::ConnectedState) {
        return Completion<Reply>::rejected(std::make_exception_ptr(StateError(QStringLiteral("Socket is not open."))));
    }
    QByteArray bytes;
    try {
        bytes = routeros::encodeSentence(words);
    } catch (...) {
        return Completion<Reply>::rejected(std::current_exception());
    }
    Completion<Reply> reply;
    _reply = reply;
    _sentences.clear();
    _replyBytes = 0;
    if (!writeNow(bytes) && _socket) {
        _reply.reset();
        reply.reject(socketFailure());
    }
    // (Without a socket, the failed write has already ended the connection and this reply with it.)
    return reply;
}

bool TcpRouterOsApiClient::writeNow(const QByteArray &bytes)
{
    // Written at once rather than on the next turn of the event loop: a round trip is then one write and one
    // read, as with a blocking client. (TLS sockets buffer what they encrypt; the flush sends it.) A failed
    // write or flush aborts the socket.
    // A failure reports itself while writing, which may end the connection (and the socket) on the spot.
    if (_socket->write(bytes) < 0 || !_socket) {
        return false;
    }
    if (_socket->bytesToWrite() > 0) {
        _socket->flush();
    }
    return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

std::exception_ptr TcpRouterOsApiClient::socketFailure() const
{
    switch (_socket->error()) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return std::make_exception_ptr(IoError(_socket->errorString()));
    default:
        return std::make_exception_ptr(SocketError(_socket->errorString()));
    }
}

void TcpRouterOsApiClient::onReadyRead()
{
    // The reply's waiter runs when this handler ends, in this turn of the event loop: one poll, one read and
    // one write per round trip. Nothing of this client is touched after the scope ends.
    const ResumeWhenHandlerEnds resumeAfterwards;
    takeArrived();
}

void TcpRouterOsApiClient::takeArrived()
{
    if (!_socket) {
        return;
    }
    const ReadOutcome read = readIntoDecoder();
    while (auto sentence = _decoder.nextRaw()) {
        takeSentence(std::move(*sentence));
    }
    if (const std::optional<QString> &broken = _decoder.error()) {
        failConnection(std::make_exception_ptr(ProtocolError(*broken)));
        return;
    }
    if (read == ReadOutcome::Closed && _socket) {
        // An unbuffered socket learns of the peer's close by reading it, and says nothing more.
        lostConnection();
        return;
    }
    if (read == ReadOutcome::More && _socket) {
        // The rest on a later turn, so that a flood keeps the window responsive.
        QMetaObject::invokeMethod(this, &TcpRouterOsApiClient::onReadyRead, Qt::QueuedConnection);
    }
}

TcpRouterOsApiClient::ReadOutcome TcpRouterOsApiClient::readIntoDecoder()
{
    constexpr qsizetype chunk = 64 * 1024;
    constexpr int chunksPerTurn = 2; // 128 KiB: a few milliseconds of decoding; a 5,000-lease print in three
    if (_readBuffer.size() != chunk) {
        _readBuffer.resize(chunk);
    }
    // Usually one read: a full chunk means there may be more.
    for (int read = 0; read < chunksPerTurn; ++read) {
        const qint64 got = _socket->read(_readBuffer.data(), chunk);
        if (got > 0) {
            _decoder.append(_readBuffer.constData(), got);
        }
        if (got < 0) {
            return ReadOutcome::Closed;
        }
        if (got < chunk) {
            return ReadOutcome::Drained;
        }
    }
    return ReadOutcome::More;
}

void TcpRouterOsApiClient::onDisconnected()
{
    // No early resumption here (unlike onReadyRead): this also runs inside a write that failed, in the middle of
    // send(), where a waiter resumed on the spot could close this client under it.
    if (!_socket) {
        return;
    }
    if (_login && !_loginSent) {
        finishLogin(false); // refused, unreachable, or closed before the log-in was sent
        return;
    }
    // What arrived before the close may finish the reply.
    takeArrived();
    lostConnection();
}

void TcpRouterOsApiClient::lostConnection()
{
    if (!_socket) {
        return;
    }
    const std::exception_ptr error = _socket->error() == QAbstractSocket::UnknownSocketError
                                         ? std::make_exception_ptr(SocketError(QStringLiteral("the router closed the connection")))
                                         : socketFailure();
    failConnection(error);
}

void TcpRouterOsApiClient::failConnection(std::exception_ptr error)
{
    std::optional<Completion<Reply>> reply = std::exchange(_reply, std::nullopt);
    if (_sentences.size() > 10'000) {
        // A reply cut off at the limits may hold a million sentences; they are freed on a worker thread, so
        // that the window does not stall for it.
        QThreadPool::globalInstance()->start([doomed = std::exchange(_sentences, {})]() mutable { doomed = {}; });
    }
    close(); // ends a log-in in progress as refused
    if (reply) {
        reply->reject(error);
    }
}

void TcpRouterOsApiClient::takeSentence(routeros::RawSentence sentence)
{
    if (sentence.size() > 0 && sentence.word(0) == "!fatal") {
        // The router ends the whole session; its reason is the bare word after "!fatal".
        const QString reason = sentence.size() > 1 ? sentence.text(1) : QString();
        logLine(QStringLiteral("[ROUTEROS_API] the router ended the session (!fatal): ") + reason);
        failConnection(std::make_exception_ptr(SocketError(QStringLiteral("the router ended the session: ") + reason)));
        return;
    }
    const bool awaitingLogin = _login && _loginSent;
    if (!awaitingLogin && !_reply) {
        return; // nobody is waiting: dropped
    }
    _replyBytes += quint64(sentence.byteSize());
    if (_replyBytes > routeros::limits::replyBytes) {
        failConnection(std::make_exception_ptr(ProtocolError(
            QStringLiteral("reply too large: over %1 bytes in one reply").arg(routeros::limits::replyBytes))));
        return;
    }
    const bool done = sentence.contains("!done");
    _sentences.append(std::move(sentence));
    if (!done) {
        return;
    }
    if (!awaitingLogin) {
        finishReply();
        return;
    }
    // The log-in is judged by the first sentence of its reply.
    const QStringList first = _sentences.first().words();
    if (first == QStringList{QStringLiteral("!done")}) {
        finishLogin(true);
    } else if (first.size() == 2 && first.at(1).startsWith(QLatin1String("=ret="))) {
        logLine(QStringLiteral("[ROUTEROS_API] login answered with a challenge (=ret=); the router wants the "
                               "pre-6.43 log-in, taking the reply as success"));
        finishLogin(true);
    } else {
        finishLogin(false); // "!trap" and its message, or anything else
    }
}

void TcpRouterOsApiClient::finishReply()
{
    Completion<Reply> reply = *_reply;
    _reply.reset();
    const QList<routeros::RawSentence> sentences = std::exchange(_sentences, {});
    const routeros::RawSentence &first = sentences.first();
    if (first.size() > 0 && first.word(0) == "!trap") {
        QString message;
        std::optional<int> category;
        for (const QString &word : first.words()) {
            if (word.startsWith(QLatin1String("=message="))) {
                message = word.mid(9);
            } else if (word.startsWith(QLatin1String("=category="))) {
                bool ok = false;
                const int value = word.mid(10).toInt(&ok);
                if (ok) {
                    category = value;
                }
            }
        }
        reply.reject(std::make_exception_ptr(TrapError(message, category)));
        return;
    }
    reply.resolve(replyRows(sentences));
}

void TcpRouterOsApiClient::close()
{
    if (_socket) {
        QTcpSocket *socket = std::exchange(_socket, nullptr);
        socket->disconnect(this);
        socket->abort();
        // Released from this client, so destroying the client never deletes a socket in its own handler.
        socket->setParent(nullptr);
        socket->deleteLater();
    }
    _decoder.clear();
    _reply.reset(); // forgotten: the owner's time-out ends that command
    finishLogin(false);
}
