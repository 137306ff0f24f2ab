#include "sim_connection.h"

#include "core/log.h"
#include "router_simulator.h"

#include <QTimer>

SimConnection::SimConnection(int id, QTcpSocket *socket, RouterSimulator &server)
    : _id(id)
    , _socket(socket)
    , _server(server)
{
    _socket->setParent(this);
    // Replies go out at once: with Nagle's algorithm a one-row round trip would wait for delayed ACKs.
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(_socket, &QIODevice::readyRead, this, &SimConnection::readAvailable);
    connect(_socket, &QAbstractSocket::disconnected, this, [this] { Q_EMIT finished(_id); });
    if (_socket->bytesAvailable() > 0) {
        QTimer::singleShot(0, this, &SimConnection::readAvailable);
    }
}

SimConnection::~SimConnection() = default;

void SimConnection::close()
{
    send({}, 0, true);
}

void SimConnection::abort()
{
    _hostile.reset();
    _closing = true;
    _outbox.clear();
    _delayed.clear();
    _socket->abort();
}

void SimConnection::readAvailable()
{
    const QByteArray bytes = _socket->readAll();
    if (_closing) {
        return;
    }
    _decoder.append(bytes);
    while (!_closing) {
        std::optional<routeros::RawSentence> sentence = _decoder.nextRaw();
        if (!sentence) {
            break;
        }
        // An empty sentence is ignored, as RouterOS does.
        if (sentence->size() > 0) {
            handle(*sentence);
        }
    }
}

void SimConnection::handle(const routeros::RawSentence &sentence)
{
    _server.record(_id, sentence);
    const QStringList words = sentence.words();
    const SimCommand command = SimCommand::parse(sentence);
    const QList<SimFault> faults = _server._faults.isEmpty() ? QList<SimFault>() : _server._faults.take(words);
    const SimFault *delay = nullptr, *trap = nullptr, *fatal = nullptr, *pieces = nullptr, *utf8 = nullptr,
                   *hostile = nullptr;
    bool never = false, closeBefore = false, closeAfter = false, refuseLogin = false, badLength = false;
    for (const SimFault &fault : faults) {
        switch (fault.kind) {
        case SimFaultKind::Delay:
            delay = &fault;
            break;
        case SimFaultKind::NeverAnswer:
            never = true;
            break;
        case SimFaultKind::Trap:
            trap = &fault;
            break;
        case SimFaultKind::CloseBefore:
            closeBefore = true;
            break;
        case SimFaultKind::CloseAfter:
            closeAfter = true;
            break;
        case SimFaultKind::RefuseLogin:
            refuseLogin = true;
            break;
        case SimFaultKind::Pieces:
            pieces = &fault;
            break;
        case SimFaultKind::MalformedLength:
            badLength = true;
            break;
        case SimFaultKind::InvalidUtf8:
            utf8 = &fault;
            break;
        case SimFaultKind::Fatal:
            fatal = &fault;
            break;
        case SimFaultKind::Endless:
        case SimFaultKind::GiantWord:
        case SimFaultKind::ManyWords:
        case SimFaultKind::Trickle:
            hostile = &fault;
            break;
        }
    }

    if (closeBefore) {
        close();
    } else if (hostile && hostile->kind != SimFaultKind::Trickle) {
        _hostile = std::make_unique<SimHostileStream>(*_socket, *_server._clock, *hostile, QByteArray());
    } else if (!never) {
        SimReply reply(command.tag);
        if (utf8) {
            reply.overrideAttribute("comment", utf8->bytes);
        }
        if (fatal) {
            reply.fatal(fatal->message);
        } else if (refuseLogin) {
            reply.trap(simInvalidLoginMessage);
            reply.done();
        } else if (trap) {
            reply.trap(trap->message);
            reply.done();
        } else {
            const int restartsBefore = _server._router.wirelessRestarts();
            try {
                _server._router.execute(command, _session, reply);
            } catch (const std::exception &error) {
                // A failure of the simulator itself: answer rather than take the event loop down.
                logLine(QStringLiteral("[ROUTERSIM] command failed: ") + command.word + QStringLiteral(": ") +
                        QString::fromUtf8(error.what()));
                reply = SimReply(command.tag);
                reply.trap(QStringLiteral("simulator failure"));
                reply.done();
            }
            if (_server._router.options().apiOverWireless && _server._router.wirelessRestarts() != restartsBefore) {
                // The client reached the router over the Wi-Fi that just restarted: the link is gone, with this
                // reply and every other connection over it.
                _server.dropConnections();
                Q_EMIT _server.sentenceReceived(_id, words);
                return;
            }
        }
        QByteArray bytes = reply.bytes();
        if (badLength) {
            bytes.prepend('\xF8');
        }
        const int pieceBytes = pieces ? pieces->pieceBytes : 0;
        const bool closing = closeAfter || reply.isFatal();
        if (hostile) {
            _hostile = std::make_unique<SimHostileStream>(*_socket, *_server._clock, *hostile, bytes);
        } else if (delay) {
            const quint64 key = _nextDelay++;
            _delayed[key] =
                _server._clock->singleShot(Milliseconds(delay->delayMs), [this, key, bytes, pieceBytes, closing] {
                    send(bytes, pieceBytes, closing);
                    // The timer is dropped from outside its own callback.
                    QMetaObject::invokeMethod(
                        this, [this, key] { _delayed.erase(key); }, Qt::QueuedConnection);
                });
        } else {
            send(bytes, pieceBytes, closing);
        }
    }
    Q_EMIT _server.sentenceReceived(_id, words);
}

void SimConnection::send(const QByteArray &bytes, int pieceBytes, bool closeAfter)
{
    if (_closing) {
        return; // a delayed reply that lost the race with a close
    }
    if (pieceBytes > 0) {
        for (qsizetype at = 0; at < bytes.size(); at += pieceBytes) {
            _outbox.push_back(Output{bytes.mid(at, pieceBytes), true, false});
        }
    } else if (!bytes.isEmpty()) {
        _outbox.push_back(Output{bytes, false, false});
    }
    if (closeAfter) {
        _outbox.push_back(Output{{}, false, true});
        _closing = true;
    }
    pump();
}

void SimConnection::pump()
{
    while (!_waitingForTurn && !_outbox.empty()) {
        Output out = std::move(_outbox.front());
        _outbox.pop_front();
        if (out.close) {
            _outbox.clear();
            _socket->disconnectFromHost();
            return;
        }
        _socket->write(out.bytes);
        // Out at once, not on the next turn of the event loop, as a router answers.
        _socket->flush();
        if (out.paced) {
            _waitingForTurn = true;
            // A zero timer would run before a reader on the same event loop saw the piece; a millisecond
            // lets the loop poll the reader's socket first, so each piece is a read of its own.
            QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
                _waitingForTurn = false;
                pump();
            });
        }
    }
}
