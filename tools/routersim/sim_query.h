#pragma once

// The query words of a print, as the RouterOS API evaluates them: each word pushes a truth value on a
// stack ("?name", "?-name", "?name=v", "?=name=v", "?<name=v", "?>name=v") or works on the stack ("?#"
// with "!", "&", "|", "." and stack indexes). An item matches when every value left on the stack is true.

#include "sim_item.h"

#include <QList>
#include <QStringList>

class SimQuery {
public:
    // Compiles the query words (without their leading "?"). Throws SimTrap when an operation would take
    // more values than the stack holds.
    static SimQuery compile(const QStringList &words);

    bool isEmpty() const { return _steps.isEmpty(); }
    // Not const: the query remembers where the last item held each name (see SimPropertyLookup).
    bool matches(const SimItem &item);

private:
    struct Step {
        enum Kind { Has, Absent, Equal, Less, Greater, Operations } kind;
        qsizetype name = -1; // index in _lookup
        QByteArray value;    // compared value, or the operation string
        double number = 0;
        bool numeric = false;
    };
    static bool compare(const Step &step, QByteArrayView actual);

    QList<Step> _steps;
    SimPropertyLookup _lookup;
};
