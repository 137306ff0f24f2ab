#include "routersim_wire_client.h"

#include "run_task.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace {
bool hasTag(const QStringList &sentence, const QString &tag)
{
    return sentence.contains(QStringLiteral(".tag=") + tag);
}

bool isLast(const QStringList &sentence)
{
    const QString &first = sentence.value(0);
    return first == QLatin1String("!done") || first == QLatin1String("!fatal");
}
} // namespace

WireClient::WireClient(quint16 port, const QSslCertificate &trusted)
{
    if (trusted.isNull()) {
        _socket = std::make_unique<QTcpSocket>();
        _socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        _connected = spinUntil([this] { return _socket->state() == QAbstractSocket::ConnectedState; });
    } else {
        auto *tls = new QSslSocket;
        _socket.reset(tls);
        QSslConfiguration configuration = tls->sslConfiguration();
        configuration.setCaCertificates({trusted});
        tls->setSslConfiguration(configuration);
        tls->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        _connected =
            spinUntil([tls] { return tls->isEncrypted() || tls->state() == QAbstractSocket::UnconnectedState; }) &&
            tls->isEncrypted();
    }
    QObject::connect(_socket.get(), &QIODevice::readyRead, _socket.get(), [this] { readAvailable(); });
    QObject::connect(_socket.get(), &QAbstractSocket::disconnected, _socket.get(), [this] { _closed = true; });
}

WireClient::~WireClient()
{
    _socket->disconnect();
    _socket->abort();
}

void WireClient::readAvailable()
{
    const QByteArray bytes = _socket->readAll();
    if (bytes.isEmpty()) {
        return;
    }
    _raw.append(bytes);
    _reads.append(bytes.size());
    _decoder.append(bytes);
    while (auto sentence = _decoder.next()) {
        _sentences.append(*sentence);
    }
}

void WireClient::send(const QStringList &words)
{
    sendRaw(routeros::encodeSentence(words));
}

void WireClient::sendRaw(const QByteArray &bytes)
{
    _socket->write(bytes);
    _socket->flush();
}

QList<QStringList> WireClient::reply(const QString &tag)
{
    QList<QStringList> taken;
    auto take = [&] {
        while (true) {
            qsizetype at = 0;
            while (at < _sentences.size() && !tag.isEmpty() && !hasTag(_sentences.at(at), tag)) {
                ++at;
            }
            if (at >= _sentences.size()) {
                return false;
            }
            taken.append(_sentences.takeAt(at));
            if (isLast(taken.last())) {
                return true;
            }
        }
    };
    spinUntil([&] { return take() || _closed || _decoder.isBroken(); });
    return taken;
}

QList<QStringList> WireClient::talk(const QStringList &words)
{
    send(words);
    return reply();
}

bool WireClient::login(const QString &user, const QString &password)
{
    return talk({QStringLiteral("/login"), QStringLiteral("=name=") + user, QStringLiteral("=password=") + password}) ==
           QList<QStringList>{{QStringLiteral("!done")}};
}

bool WireClient::waitClosed()
{
    return spinUntil([this] { return _closed; });
}
