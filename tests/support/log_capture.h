#pragma once

#include "core/log.h"

#include <QStringList>

// Collects the log lines written while it lives (and still echoes them, so a failing test shows its log).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return _lines; }
    // Lines that begin with `prefix`.
    QStringList linesStartingWith(const QString &prefix) const;
    bool contains(const QString &line) const { return _lines.contains(line); }
    void clear() { _lines.clear(); }

private:
    QStringList _lines;
    LogSink _previous;
};
