#pragma once

// A simulated router on a free loopback port with one account, for tests that drive real code over TCP.

#include "manual_clock.h"
#include "router_simulator.h"
#include "run_task.h"

#include <QHostAddress>

#include <gtest/gtest.h>

struct SimulatedRouter {
    static inline const QString user = QStringLiteral("admin");
    static inline const QString password = QStringLiteral("pw-for-tests");

    RouterSimulator sim;

    explicit SimulatedRouter(Clock *clock = nullptr)
    {
        if (clock) {
            sim.setClock(*clock);
        }
        sim.router().addAccount(
            {user,
             password,
             {QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("api"), QStringLiteral("test")}});
        sim.listen();
    }

    quint16 port() const { return sim.port(); }
    QString host() const { return QStringLiteral("127.0.0.1"); }

    // Waits (real time, loopback only) until the simulator has received `count` sentences in all.
    bool waitForSentences(qsizetype count)
    {
        return spinUntil([&] { return sim.received().size() >= count; });
    }
};

// Starts a task and returns a completion that settles with it, so a test can move the manual clock while
// the task waits.
template<typename T> Completion<T> startTask(QCoro::Task<T> task)
{
    Completion<T> done;
    [](QCoro::Task<T> t, Completion<T> c) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                c.resolve();
            } else {
                c.resolve(co_await std::move(t));
            }
        } catch (...) {
            c.reject(std::current_exception());
        }
    }(std::move(task), done);
    return done;
}

// The result of a settled completion (rethrows its failure).
template<typename T> T resultOf(const Completion<T> &done)
{
    return runTask([](Completion<T> c) -> QCoro::Task<T> { co_return co_await c; }(done), std::chrono::seconds(5));
}

// The error text of a settled completion that failed; fails the test when it succeeded.
template<typename T> QString failureOf(const Completion<T> &done)
{
    try {
        resultOf(done);
    } catch (...) {
        return errorText(std::current_exception());
    }
    ADD_FAILURE() << "expected a failure";
    return {};
}
