#include "sim_hostile.h"

#include "routeros/routeros_wire.h"

namespace {
constexpr qsizetype batchBytes = 256 * 1024;
// Past this much unsent, a flood waits for the client to read: the simulator's memory stays bounded.
constexpr qint64 unsentLimit = 1024 * 1024;
} // namespace

SimHostileStream::SimHostileStream(QTcpSocket &socket, Clock &clock, const SimFault &fault, QByteArray reply)
    : _socket(&socket)
    , _kind(fault.kind)
{
    switch (_kind) {
    case SimFaultKind::GiantWord: {
        // "!re", then a word announced as `amount` bytes, of which only filler ever comes.
        routeros::appendWord(_pending, QStringLiteral("!re"));
        routeros::appendLength(_pending, fault.amount > 0 ? fault.amount : giantWordBytes);
        break;
    }
    case SimFaultKind::ManyWords: {
        const quint64 words = fault.amount > 0 ? fault.amount : manyWords;
        _pending.reserve(qsizetype(words * 4 + 16));
        routeros::appendWord(_pending, QStringLiteral("!re"));
        for (quint64 i = 0; i < words; ++i) {
            _pending.append("\x03=a=", 4);
        }
        _pending.append('\0');
        _pending.append(routeros::encodeSentence({QStringLiteral("!done")}));
        break;
    }
    case SimFaultKind::Trickle:
        _pending = std::move(reply);
        _trickle = clock.periodic(Milliseconds(fault.delayMs > 0 ? fault.delayMs : trickleMs), [this] {
            if (!_socket || _pending.isEmpty() || _socket->state() != QAbstractSocket::ConnectedState) {
                _trickle.reset();
                return;
            }
            _socket->write(_pending.left(1));
            _socket->flush();
            _pending.remove(0, 1);
        });
        return;
    default:
        break;
    }
    _turns.setInterval(0);
    connect(&_turns, &QTimer::timeout, this, &SimHostileStream::_writeBatch);
    _turns.start();
    _writeBatch();
}

void SimHostileStream::_writeBatch()
{
    if (!_socket || _socket->state() != QAbstractSocket::ConnectedState) {
        _turns.stop();
        return;
    }
    if (_socket->bytesToWrite() > unsentLimit) {
        return;
    }
    QByteArray batch;
    if (!_pending.isEmpty()) {
        batch = _pending.left(batchBytes);
        _pending.remove(0, batch.size());
    } else if (_kind == SimFaultKind::GiantWord) {
        batch = QByteArray(batchBytes, 'x');
    } else if (_kind == SimFaultKind::Endless) {
        while (batch.size() < batchBytes) {
            batch += routeros::encodeSentence(
                {QStringLiteral("!re"), QStringLiteral("=.id=*%1").arg(++_nextRow, 0, 16).toUpper(),
                 QStringLiteral("=name=flood")});
        }
    } else {
        _turns.stop(); // all written
        return;
    }
    _socket->write(batch);
    _socket->flush();
}
