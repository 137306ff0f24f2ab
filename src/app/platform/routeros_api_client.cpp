#include "platform/routeros_api_client.h"

#include "platform/routeros_errors.h"
#include "utils/log.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QVarLengthArray>

namespace {
// Decodes each attribute name once and shares the text: rows repeat the same few names thousands of times.
class SharedTexts {
public:
    QString text(QByteArrayView bytes)
    {
        for (const auto &[known, text] : _texts) {
            if (known == bytes) {
                return text;
            }
        }
        QString text = QString::fromUtf8(bytes.data(), bytes.size());
        if (_texts.size() < capacity) {
            _texts.append({bytes, text});
        }
        return text;
    }

private:
    static constexpr qsizetype capacity = 32;
    QVarLengthArray<std::pair<QByteArrayView, QString>, capacity> _texts;
};
} // namespace

Reply replyRows(const QList<routeros::RawSentence> &sentences)
{
    // The views point into `sentences`, which outlive this call.
    SharedTexts names;
    Reply rows;
    rows.reserve(sentences.size());
    for (const routeros::RawSentence &sentence : sentences) {
        ReplyRow row;
        row.reserve(sentence.size());
        for (qsizetype i = 0; i < sentence.size(); ++i) {
            const QByteArrayView word = sentence.word(i);
            if (word.isEmpty() || word.front() != '=') {
                continue; // "!re", "!done", ".tag=..." and the like
            }
            const qsizetype second = word.indexOf('=', 1);
            if (second < 0) {
                continue;
            }
            const QByteArrayView value = word.sliced(second + 1);
            row.insert(names.text(word.sliced(1, second - 1)), QString::fromUtf8(value.data(), value.size()));
        }
        if (!row.isEmpty()) {
            rows.append(std::move(row));
        }
    }
    return rows;
}

Reply replyRows(const QList<QStringList> &sentences)
{
    QList<routeros::RawSentence> raw;
    raw.reserve(sentences.size());
    for (const QStringList &words : sentences) {
        raw.append(routeros::RawSentence::fromWords(words));
    }
    return replyRows(raw);
}

TcpRouterOsApiClient::TcpRouterOsApiClient(RouterOsApiClientParams params)
    : _params(std::move(params))
{
}

TcpRouterOsApiClient::~TcpRouterOsApiClient()
{
    close();
}

std::unique_ptr<RouterOsApiClient> TcpRouterOsApiClient::create(const RouterOsApiClientParams &params)
{
    return std::make_unique<TcpRouterOsApiClient>(params);
}

QCoro::Task<void> TcpRouterOsApiClient::openConnection()
{
    close();
    Completion<> connected;
    _connecting = connected;
    auto fail = [connected](auto error) mutable { connected.reject(std::make_exception_ptr(error)); };

    if (_params.useSsl) {
        auto *ssl = new QSslSocket(this);
        _socket = ssl;
        // Certificates are checked against the system's trust store; there is no override.
        connect(ssl, &QSslSocket::encrypted, this, [connected]() mutable { connected.resolve(); });
        connect(ssl, &QSslSocket::sslErrors, this, [fail](const QList<QSslError> &errors) mutable {
            QStringList texts;
            for (const auto &error : errors) {
                texts.append(error.errorString());
            }
            fail(IoError(QStringLiteral("TLS handshake failed: ") + texts.join(QStringLiteral("; "))));
        });
    } else {
        _socket = new QTcpSocket(this);
        connect(_socket, &QTcpSocket::connected, this, [connected]() mutable { connected.resolve(); });
    }
    // Errors after the connection is up are not watched: they show as a failed write or a time-out.
    connect(_socket, &QAbstractSocket::errorOccurred, this, [this, fail](QAbstractSocket::SocketError code) mutable {
        const QString text = _socket ? _socket->errorString() : QString();
        if (code == QAbstractSocket::SslHandshakeFailedError || code == QAbstractSocket::SslInternalError ||
            code == QAbstractSocket::SslInvalidUserDataError) {
            fail(IoError(text));
        } else {
            fail(SocketError(text));
        }
    });
    connect(_socket, &QIODevice::readyRead, this, &TcpRouterOsApiClient::onReadyRead);

    if (auto *ssl = qobject_cast<QSslSocket *>(_socket)) {
        ssl->connectToHostEncrypted(_params.host, static_cast<quint16>(_params.port));
    } else {
        _socket->connectToHost(_params.host, static_cast<quint16>(_params.port));
    }
    QPointer<TcpRouterOsApiClient> self(this);
    co_await connected;
    // Closed (or destroyed) after the connection came up but before this resumed: the socket is gone.
    if (!self || !_socket || _socket->state() != QAbstractSocket::ConnectedState) {
        throw ReplyAbandoned();
    }
    _connecting.reset();
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

QCoro::Task<bool> TcpRouterOsApiClient::login()
{
    try {
        co_await openConnection();
        // (Built before the await: g++ 12 miscompiles string literals inside a co_await expression.)
        QStringList words{QStringLiteral("/login"), QStringLiteral("=name=") + _params.username,
                          QStringLiteral("=password=") + _params.password};
        const QList<routeros::RawSentence> sentences = co_await exchange(std::move(words));
        const QStringList first = sentences.isEmpty() ? QStringList() : sentences.first().words();
        if (first == QStringList{QStringLiteral("!done")}) {
            co_return true;
        }
        if (first.size() == 2 && first.at(0) == QLatin1String("!trap")) {
            co_return false;
        }
        if (first.size() == 2 && first.at(1).startsWith(QLatin1String("=ret="))) {
            logLine(QStringLiteral("[ROUTEROS_API] login answered with a challenge (=ret=); the router wants the "
                                   "pre-6.43 log-in, taking the reply as success"));
            co_return true;
        }
        co_return false;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<Reply> TcpRouterOsApiClient::send(QStringList words)
{
    const QList<routeros::RawSentence> sentences = co_await exchange(std::move(words));
    if (!sentences.isEmpty() && sentences.first().size() > 0 && sentences.first().word(0) == "!trap") {
        QString message;
        const QStringList first = sentences.first().words();
        for (const QString &word : first) {
            if (word.startsWith(QLatin1String("=message="))) {
                message = word.mid(9);
            }
        }
        throw TrapError(message);
    }
    co_return replyRows(sentences);
}

QCoro::Task<QList<routeros::RawSentence>> TcpRouterOsApiClient::exchange(QStringList words)
{
    if (!_socket || _socket->state() != QAbstractSocket::ConnectedState) {
        throw StateError(QStringLiteral("Socket is not open."));
    }
    const QByteArray bytes = routeros::encodeSentence(words);
    Completion<QList<routeros::RawSentence>> reply;
    _pending = reply;
    _pendingSentences.clear();
    if (_socket->write(bytes) < 0) {
        _pending.reset();
        throw SocketError(_socket->errorString());
    }
    // The reply is taken from the shared completion only, so a client closed meanwhile is never touched.
    co_return co_await reply;
}

void TcpRouterOsApiClient::onReadyRead()
{
    _decoder.append(_socket->readAll());
    while (auto sentence = _decoder.nextRaw()) {
        if (!_pending) {
            continue; // nobody is waiting: dropped
        }
        const bool done = sentence->contains("!done");
        _pendingSentences.append(std::move(*sentence));
        if (done) {
            Completion<QList<routeros::RawSentence>> reply = *_pending;
            _pending.reset();
            reply.resolve(std::exchange(_pendingSentences, {}));
        }
    }
    // A reserved length byte leaves the decoder broken: the reply never completes and the owner's time-out
    // ends the command.
}

void TcpRouterOsApiClient::abandonWaiters()
{
    if (_connecting) {
        Completion<> connecting = *_connecting;
        _connecting.reset();
        connecting.reject(std::make_exception_ptr(ReplyAbandoned()));
    }
    if (_pending) {
        Completion<QList<routeros::RawSentence>> pending = *_pending;
        _pending.reset();
        _pendingSentences.clear();
        pending.reject(std::make_exception_ptr(ReplyAbandoned()));
    }
}

void TcpRouterOsApiClient::close()
{
    if (_socket) {
        QTcpSocket *socket = std::exchange(_socket, nullptr);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    _decoder.clear();
    abandonWaiters();
}
