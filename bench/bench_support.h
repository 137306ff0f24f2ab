#pragma once

#include "utils/completion.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QProcess>

#include <optional>
#include <stdexcept>

// Runs a task to completion on the event loop (benchmarks have no test watchdog; a failure throws).
template<typename T> T finish(QCoro::Task<T> task)
{
    Completion<T> done;
    [](QCoro::Task<T> t, Completion<T> c) -> QCoro::Task<void> {
        try {
            c.resolve(co_await std::move(t));
        } catch (...) {
            c.reject(std::current_exception());
        }
    }(std::move(task), done);
    while (!done.isDone()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    std::optional<T> result;
    std::exception_ptr error;
    [](Completion<T> c, std::optional<T> &out, std::exception_ptr &err) -> QCoro::Task<void> {
        try {
            out.emplace(co_await c);
        } catch (...) {
            err = std::current_exception();
        }
    }(done, result, error);
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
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
