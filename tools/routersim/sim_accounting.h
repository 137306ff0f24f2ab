#pragma once

// IP accounting (/ip/accounting, RouterOS 6 and before; RouterOS 7 has none): the bytes and packets between each
// pair of addresses since the last snapshot, and the snapshot that "take" makes of them.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

class SimRouter;

inline const QString simAccountingPath = QStringLiteral("/ip/accounting");
inline const QString simAccountingSnapshotPath = QStringLiteral("/ip/accounting/snapshot");
inline const QString simNoAccountingMessage =
    QStringLiteral("no such command or directory (accounting), no such command prefix");

// The current table: one entry per (source, destination) pair, in the order the pairs first had traffic.
class SimAccountingPairs {
public:
    struct Pair {
        QByteArray source;
        QByteArray destination;
        quint64 bytes = 0;
        quint64 packets = 0;
    };

    // Counts traffic from `source` to `destination`. A pair the table lacks is added while it holds fewer than
    // `threshold` pairs; past that its traffic goes uncounted, as on RouterOS.
    void add(QByteArrayView source, QByteArrayView destination, quint64 bytes, quint64 packets, qsizetype threshold);
    // The pairs so far, and an empty table from now on.
    QList<Pair> take();

private:
    QList<Pair> _pairs;
    QHash<QByteArray, qsizetype> _index; // "source destination" -> place in _pairs
};

// Whether the router's IP accounting is on: the menu is there and "enabled" says yes.
bool simAccountingEnabled(const SimRouter &router);
// The most pairs its current table holds ("threshold", 256 unless set).
qsizetype simAccountingThreshold(const SimRouter &router);

// Adds /ip/accounting (enabled "false", account-local-traffic "false", threshold "256"), /ip/accounting/snapshot and
// "snapshot/take": the snapshot becomes the pairs counted since the previous take, and counting starts again from
// nothing.
void addSimAccounting(SimRouter &router);
