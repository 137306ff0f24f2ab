#include "router_simulator.h"

#include "core/app_error.h"
#include "sim_connection.h"
#include "sim_traffic.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>

RouterSimulator::RouterSimulator(QObject *parent)
    : QObject(parent)
{
}

RouterSimulator::~RouterSimulator()
{
    close();
    // Connections still waiting for their deferred deletion go now, while the router they use exists.
    qDeleteAll(findChildren<SimConnection *>(Qt::FindDirectChildrenOnly));
}

void RouterSimulator::setClock(Clock &clock)
{
    _clock = &clock;
    _router.setClock(clock);
    setTrafficInterval(_trafficInterval);
}

void RouterSimulator::setTrafficInterval(Milliseconds interval)
{
    _trafficInterval = interval;
    _traffic.reset();
    if (interval.count() > 0) {
        _traffic = _clock->periodic(interval, [this, interval] { growSimTraffic(_router, interval); });
    }
}

void RouterSimulator::setTls(SimTlsIdentity identity)
{
    _tls = std::move(identity);
}

void RouterSimulator::listen(const QHostAddress &address, quint16 port)
{
    close();
    if (isTls()) {
        auto *server = new QSslServer(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(_tls.certificate);
        configuration.setPrivateKey(_tls.key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        _server = server;
    } else {
        _server = new QTcpServer(this);
    }
    // A TLS server queues a connection only after its handshake, and says so with this signal alone.
    connect(_server, &QTcpServer::pendingConnectionAvailable, this, &RouterSimulator::acceptPending);
    connect(_server, &QTcpServer::newConnection, this, &RouterSimulator::acceptPending);
    if (!_server->listen(address, port)) {
        const QString reason = _server->errorString();
        delete _server;
        _server = nullptr;
        throw AppError(QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(reason));
    }
}

quint16 RouterSimulator::port() const
{
    return _server ? _server->serverPort() : 0;
}

QHostAddress RouterSimulator::address() const
{
    return _server ? _server->serverAddress() : QHostAddress();
}

bool RouterSimulator::isListening() const
{
    return _server && _server->isListening();
}

void RouterSimulator::close()
{
    if (_server) {
        _server->close();
        delete _server;
        _server = nullptr;
    }
    const auto connections = _connections;
    _connections.clear();
    for (const QPointer<SimConnection> &connection : connections) {
        if (connection) {
            // Deferred: close() may run inside one of these connections' own handlers.
            connection->abort();
            connection->deleteLater();
        }
    }
}

void RouterSimulator::closeConnections()
{
    for (const QPointer<SimConnection> &connection : std::as_const(_connections)) {
        if (connection) {
            connection->close();
        }
    }
}

void RouterSimulator::dropConnections()
{
    const QList<int> ids = _connections.keys();
    for (const int id : ids) {
        if (const QPointer<SimConnection> connection = _connections.value(id)) {
            connection->abort();
        }
        dropConnection(id);
    }
}

void RouterSimulator::acceptPending()
{
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket *socket = _server->nextPendingConnection();
        const int id = ++_accepted;
        auto *connection = new SimConnection(id, socket, *this);
        connection->setParent(this);
        connect(connection, &SimConnection::finished, this, &RouterSimulator::dropConnection);
        _connections.insert(id, connection);
        Q_EMIT connectionOpened(id);
    }
}

void RouterSimulator::dropConnection(int connectionId)
{
    const QPointer<SimConnection> connection = _connections.take(connectionId);
    if (connection) {
        connection->deleteLater();
        Q_EMIT connectionClosed(connectionId);
    }
}

void RouterSimulator::record(int connectionId, const routeros::RawSentence &sentence)
{
    if (_recording) {
        QList<QByteArray> bytes;
        bytes.reserve(sentence.size());
        for (qsizetype i = 0; i < sentence.size(); ++i) {
            bytes.append(sentence.word(i).toByteArray());
        }
        _received.append(SimReceivedSentence{connectionId, sentence.words(), std::move(bytes)});
    }
}

QList<QStringList> RouterSimulator::receivedOn(int connectionId) const
{
    QList<QStringList> sentences;
    for (const SimReceivedSentence &sentence : _received) {
        if (sentence.connectionId == connectionId) {
            sentences.append(sentence.words);
        }
    }
    return sentences;
}

QStringList RouterSimulator::receivedCommands() const
{
    QStringList commands;
    for (const SimReceivedSentence &sentence : _received) {
        commands.append(sentence.words.value(0));
    }
    return commands;
}

QList<int> RouterSimulator::openConnectionIds() const
{
    QList<int> ids = _connections.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}
