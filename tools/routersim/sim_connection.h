#pragma once

// One API connection to the simulator: its own decoder and log-in session, the faults that hit its
// commands, and an outbox that keeps replies in order when some are paced in pieces.

#include "core/clock.h"
#include "routeros/routeros_wire.h"
#include "sim_hostile.h"
#include "sim_router.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <deque>
#include <map>
#include <memory>

class RouterSimulator;

class SimConnection : public QObject {
    Q_OBJECT

public:
    // Takes ownership of the socket.
    SimConnection(int id, QTcpSocket *socket, RouterSimulator &server);
    ~SimConnection() override;

    int id() const { return _id; }
    // Closes once the replies already queued are written.
    void close();
    // Drops the connection at once; nothing more is read or written.
    void abort();

Q_SIGNALS:
    void finished(int id);

private:
    struct Output {
        QByteArray bytes;
        bool paced = false; // the next output waits for the event loop's next turn
        bool close = false;
    };

    void readAvailable();
    void handle(const routeros::RawSentence &sentence);
    void send(const QByteArray &bytes, int pieceBytes, bool closeAfter);
    void pump();

    const int _id;
    QTcpSocket *_socket;
    RouterSimulator &_server;
    routeros::SentenceDecoder _decoder;
    SimSession _session;
    std::deque<Output> _outbox;
    bool _waitingForTurn = false;
    bool _closing = false; // a close is queued: nothing more is read or sent
    std::map<quint64, Timer> _delayed;
    quint64 _nextDelay = 0;
    std::unique_ptr<SimHostileStream> _hostile; // a hostile reply being written
};
