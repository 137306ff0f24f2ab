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
    bool matches(const SimItem &item) const;

private:
    struct Step {
        enum Kind { Has, Absent, Equal, Less, Greater, Operations } kind;
        QByteArray name;
        QByteArray value; // compared value, or the operation string
        double number = 0;
        bool numeric = false;
    };
    static bool compare(const Step &step, const QByteArray &actual);

    QList<Step> _steps;
};
