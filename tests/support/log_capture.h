#pragma once

#include "core/log.h"

#include <QStringList>

#include <functional>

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
    // Called with every line as it is written: a test can act at an exact point of the code it drives.
    void setObserver(std::function<void(const QString &line)> observer) { _observer = std::move(observer); }

private:
    QStringList _lines;
    LogSink _previous;
    std::function<void(const QString &line)> _observer;
};
