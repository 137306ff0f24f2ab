#pragma once

// Simple queues (/queue/simple): the menu with its settings and statistics in RouterOS's print order, its add and
// set as RouterOS stores them, and which queue a device's traffic goes through.

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

class SimRouter;
class SimTable;

inline const QString simQueuesPath = QStringLiteral("/queue/simple");

// The queues as they stand, read once and asked for many devices.
class SimQueueTargets {
public:
    explicit SimQueueTargets(const SimTable &queues);

    // The place (in the menu) of the first enabled queue whose target takes this address, as RouterOS hands a
    // packet to the first queue that matches it; none when no queue does. A target is a list of addresses and
    // networks ("192.168.88.20/32,10.5.50.0/24"); an interface in it takes nothing here.
    std::optional<qsizetype> queueOf(QByteArrayView address) const;

private:
    struct Range {
        qsizetype queue = 0;
        quint32 first = 0;
        quint32 last = 0;
    };
    QList<Range> _ranges; // in queue order
};

// Adds /queue/simple with its add and set: an added queue without a name is "queue1", "queue2", ...; it starts with
// RouterOS's defaults and statistics at zero; an address in "target" is stored as a network ("192.168.88.20" as
// "192.168.88.20/32").
void addSimQueues(SimRouter &router);
