#pragma once

// A router at its worst, for one command's reply: rows without end, a word announced as gigabytes, a sentence of
// a million words, or a reply that trickles in a byte at a time. The stream writes to its connection's socket
// until it is done or the connection closes.

#include "core/clock.h"
#include "sim_faults.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

class SimHostileStream : public QObject {
public:
    // `reply` is the command's own reply (what a trickle sends); the other kinds send their own bytes.
    SimHostileStream(QTcpSocket &socket, Clock &clock, const SimFault &fault, QByteArray reply);

    // The default size of the kinds that take one: a word just under 4 GiB, one word more than a client takes.
    static constexpr quint64 giantWordBytes = 0xFFFFFFFFull;
    static constexpr quint64 manyWords = 1'000'001;
    static constexpr int trickleMs = 100;

private:
    // One batch of a flood, when the socket has room for it.
    void _writeBatch();

    QPointer<QTcpSocket> _socket;
    SimFaultKind _kind;
    QByteArray _pending;    // what is still to be written, for the kinds that have an end
    QTimer _turns;          // floods: a batch per turn of the event loop
    Timer _trickle;         // the trickle's byte per tick, on the simulator's clock
};
