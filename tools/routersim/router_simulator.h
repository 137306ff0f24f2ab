#pragma once

// A RouterOS API server for tests and demos: serves a SimRouter over plain TCP or TLS to many connections
// at once, injects faults on demand and records what it receives.

#include "core/clock.h"
#include "routeros/routeros_wire.h"
#include "sim_faults.h"
#include "sim_router.h"
#include "sim_tls.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QTcpServer;
class SimConnection;

struct SimReceivedSentence {
    int connectionId;
    QStringList words; // decoded as UTF-8: a word in a legacy code page shows replacement characters
    QList<QByteArray> bytes; // the words as they came
};

class RouterSimulator : public QObject {
    Q_OBJECT

public:
    explicit RouterSimulator(QObject *parent = nullptr);
    ~RouterSimulator() override;

    SimRouter &router() { return _router; }

    // The clock of delayed replies, traffic and the router's timestamps: the real one unless a test hands in its
    // manual clock, which must then outlive the simulator.
    void setClock(Clock &clock);
    // Every `interval` on the clock the online devices' counters grow by what they sent and received in it
    // (growSimTraffic); 0, as at first, stops it.
    void setTrafficInterval(Milliseconds interval);
    // Serve TLS with this certificate from the next listen() on.
    void setTls(SimTlsIdentity identity);
    bool isTls() const { return _tls.isValid(); }
    const SimTlsIdentity &tls() const { return _tls; }

    // Starts listening; port 0 picks a free port (see port()). Throws AppError when it cannot listen.
    void listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    quint16 port() const;
    QHostAddress address() const;
    bool isListening() const;
    // Stops listening and drops every connection at once.
    void close();
    // Closes every open connection (listening goes on).
    void closeConnections();
    // Drops every open connection at once, as a link that goes down does: nothing more is read or written on them
    // (listening goes on).
    void dropConnections();

    // Faults for the commands that come next.
    void addFault(SimFault fault) { _faults.add(std::move(fault)); }
    void clearFaults() { _faults.clear(); }
    qsizetype armedFaults() const { return _faults.size(); }

    // Recording of every sentence received, in memory only (log-ins with their passwords included, so
    // tests can check exact words); on by default.
    void setRecording(bool on) { _recording = on; }
    const QList<SimReceivedSentence> &received() const { return _received; }
    QList<QStringList> receivedOn(int connectionId) const;
    // The command words (first word of every sentence), in order, all connections together.
    QStringList receivedCommands() const;
    void clearReceived() { _received.clear(); }

    int acceptedConnections() const { return _accepted; }
    int openConnections() const { return static_cast<int>(_connections.size()); }
    QList<int> openConnectionIds() const;

Q_SIGNALS:
    void sentenceReceived(int connectionId, const QStringList &words);
    void connectionOpened(int connectionId);
    void connectionClosed(int connectionId);

private:
    friend class SimConnection;

    void acceptPending();
    void record(int connectionId, const routeros::RawSentence &sentence);
    void dropConnection(int connectionId);

    SimRouter _router;
    Clock *_clock = &Clock::system();
    Milliseconds _trafficInterval{0};
    Timer _traffic; // after the router: it goes first
    SimTlsIdentity _tls;
    QTcpServer *_server = nullptr;
    QHash<int, QPointer<SimConnection>> _connections;
    SimFaultPlan _faults;
    QList<SimReceivedSentence> _received;
    bool _recording = true;
    int _accepted = 0;
};
