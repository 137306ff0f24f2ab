#pragma once

#include "qt_printers.h"
#include "utils/completion.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <stdexcept>

// Runs the real event loop until `done` holds or the watchdog (real time) expires; true when `done` held.
// Use it to wait for real I/O (loopback sockets), never to wait out a time-out: time-outs use the manual clock.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds watchdog = std::chrono::seconds(10));

namespace run_task_detail {
template<typename T> QCoro::Task<void> settle(QCoro::Task<T> task, Completion<T> completion)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            completion.resolve();
        } else {
            completion.resolve(co_await std::move(task));
        }
    } catch (...) {
        completion.reject(std::current_exception());
    }
}

} // namespace run_task_detail

// Runs a coroutine to completion on the event loop and returns its result or rethrows its failure
// (QCoro's waitFor hangs when the task throws). Throws std::runtime_error when the watchdog expires.
template<typename T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds watchdog = std::chrono::seconds(10))
{
    Completion<T> completion;
    run_task_detail::settle(std::move(task), completion);
    if (!spinUntil([&] { return completion.isDone(); }, watchdog)) {
        throw std::runtime_error("runTask: the task did not finish before the watchdog");
    }
    // The completion is done, so awaiting it in a fresh coroutine finishes at once.
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    std::exception_ptr error;
    [](Completion<T> done, auto &out, std::exception_ptr &err) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await done;
                out.emplace(0);
            } else {
                out.emplace(co_await done);
            }
        } catch (...) {
            err = std::current_exception();
        }
    }(completion, result, error);
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// Assertions for use inside test coroutines, where gtest's ASSERT_* (which `return`) cannot be used.
#define CO_ASSERT_TRUE(condition)                                                                                      \
    do {                                                                                                               \
        EXPECT_TRUE(condition);                                                                                        \
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())                               \
            co_return;                                                                                                 \
    } while (false)
#define CO_ASSERT_EQ(a, b)                                                                                             \
    do {                                                                                                               \
        EXPECT_EQ(a, b);                                                                                               \
        if (::testing::Test::HasNonfatalFailure())                                                                     \
            co_return;                                                                                                 \
    } while (false)
