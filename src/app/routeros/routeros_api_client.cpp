#include "routeros/routeros_api_client.h"

#include "core/log.h"
#include "routeros/routeros_errors.h"

#include <QSslSocket>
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
    // Errors after the log-in are not watched: they show as a failed write or as the owner's time-out.
    connect(_socket, &QAbstractSocket::errorOccurred, this, [this] { finishLogin(false); });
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
    if (!writeNow(bytes)) {
        _reply.reset();
        reply.reject(socketFailure());
    }
    return reply;
}

bool TcpRouterOsApiClient::writeNow(const QByteArray &bytes)
{
    // Written at once rather than on the next turn of the event loop: a round trip is then one write and one
    // read, as with a blocking client. (TLS sockets buffer what they encrypt; the flush sends it.) A failed
    // write or flush aborts the socket.
    if (_socket->write(bytes) < 0) {
        return false;
    }
    if (_socket->bytesToWrite() > 0) {
        _socket->flush();
    }
    return _socket->state() == QAbstractSocket::ConnectedState;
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
    readIntoDecoder();
    while (auto sentence = _decoder.nextRaw()) {
        takeSentence(std::move(*sentence));
    }
    // A reserved length byte leaves the decoder broken: the reply never completes and the owner's time-out
    // ends the command.
}

void TcpRouterOsApiClient::readIntoDecoder()
{
    constexpr qsizetype chunk = 64 * 1024;
    if (_readBuffer.size() != chunk) {
        _readBuffer.resize(chunk);
    }
    // Usually one read: a full chunk means there may be more.
    qint64 got = 0;
    do {
        got = _socket->read(_readBuffer.data(), chunk);
        if (got > 0) {
            _decoder.append(_readBuffer.constData(), got);
        }
    } while (got == chunk);
}

void TcpRouterOsApiClient::takeSentence(routeros::RawSentence sentence)
{
    const bool awaitingLogin = _login && _loginSent;
    if (!awaitingLogin && !_reply) {
        return; // nobody is waiting: dropped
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
