#include "sim_hostile.h"

#include "routeros/routeros_wire.h"

#include <cstring>

namespace {
constexpr qsizetype batchBytes = 128 * 1024;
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
        const auto words = qsizetype(fault.amount > 0 ? fault.amount : manyWords);
        routeros::appendWord(_pending, QStringLiteral("!re"));
        const qsizetype start = _pending.size();
        _pending.resize(start + words * 4);
        char *out = _pending.data() + start;
        for (qsizetype i = 0; i < words; ++i, out += 4) {
            std::memcpy(out, "\x03=a=", 4);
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
        // The same batch of rows again and again: the simulator spends nothing on making them.
        static const QByteArray rows = [] {
            QByteArray out;
            for (int row = 1; out.size() < batchBytes; ++row) {
                out += routeros::encodeSentence({QStringLiteral("!re"),
                                                 QStringLiteral("=.id=*") + QString::number(row, 16).toUpper(),
                                                 QStringLiteral("=name=flood")});
            }
            return out;
        }();
        batch = rows;
    } else {
        _turns.stop(); // all written
        return;
    }
    _socket->write(batch);
    _socket->flush();
}
