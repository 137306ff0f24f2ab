#pragma once

// A bare RouterOS API client for the simulator's tests: it writes sentences and collects what comes back,
// byte for byte and read by read, so a test can look at the wire itself.

#include "routeros/routeros_wire.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QStringList>
#include <QTcpSocket>

#include <chrono>
#include <memory>

class WireClient {
public:
    // Connects over plain TCP, or over TLS trusting only `trusted`; check connected() afterwards.
    explicit WireClient(quint16 port, const QSslCertificate &trusted = QSslCertificate());
    ~WireClient();

    bool connected() const { return _connected; }
    void send(const QStringList &words);
    void sendRaw(const QByteArray &bytes);

    // Waits for the reply to a command: every sentence up to "!done" (or "!fatal", or the end of the
    // connection); with a tag, only the sentences that carry it (untagged ones are left for later).
    QList<QStringList> reply(const QString &tag = {});
    QList<QStringList> talk(const QStringList &words);
    bool login(const QString &user, const QString &password);
    // Waits until the simulator has closed the connection.
    bool waitClosed();

    // Everything received so far: the raw bytes and each read's size.
    const QByteArray &received() const { return _raw; }
    const QList<qsizetype> &readSizes() const { return _reads; }
    bool decoderBroken() const { return _decoder.isBroken(); }
    bool closed() const { return _closed; }
    // Decoded sentences not yet taken by reply().
    const QList<QStringList> &pending() const { return _sentences; }

private:
    void readAvailable();

    std::unique_ptr<QTcpSocket> _socket;
    routeros::SentenceDecoder _decoder;
    QList<QStringList> _sentences;
    QByteArray _raw;
    QList<qsizetype> _reads;
    bool _connected = false;
    bool _closed = false;
};
