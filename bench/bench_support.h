#pragma once

#include "core/completion.h"
#include "utils/tasks.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QProcess>

#include <stdexcept>

// Runs a task to completion on the event loop (benchmarks have no test watchdog; a failure throws).
template<typename T>
T finish(QCoro::Task<T> task)
{
    Completion<T> done;
    settleWith(std::move(task), done);
    while (!done.isDone()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done.result();
}

// The simulator as a separate process on a free loopback port, with one account "bench".
class SimulatorProcess {
public:
    static inline const QString user = QStringLiteral("bench");
    static inline const QString password = QStringLiteral("bench-password");

    explicit SimulatorProcess(QStringList extraArguments = {});
    ~SimulatorProcess();
    quint16 port() const { return _port; }

private:
    QProcess _process;
    quint16 _port = 0;
};
