#include "core/clock.h"
#include "manual_clock.h"
#include "run_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {
QCoro::Task<int> valueAfter(Clock &clock, Milliseconds delay, int value)
{
    co_await clock.sleep(delay);
    co_return value;
}

QCoro::Task<int> failAfter(Clock &clock, Milliseconds delay)
{
    co_await clock.sleep(delay);
    throw AppError(QStringLiteral("inner failure"));
}

} // namespace

TEST(ManualClockTest, FiresDueTimersInOrderAndCancelsOnDestruction)
{
    ManualClock clock;
    QStringList fired;
    Timer late = clock.singleShot(300ms, [&] { fired << QStringLiteral("late"); });
    Timer early = clock.singleShot(100ms, [&] { fired << QStringLiteral("early"); });
    Timer sameTimeFirst = clock.singleShot(200ms, [&] { fired << QStringLiteral("a"); });
    Timer sameTimeSecond = clock.singleShot(200ms, [&] { fired << QStringLiteral("b"); });
    Timer cancelled = clock.singleShot(150ms, [&] { fired << QStringLiteral("cancelled"); });
    int ticks = 0;
    Timer every = clock.periodic(100ms, [&] { ++ticks; });
    cancelled.reset();

    clock.advance(250ms);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("early"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(clock.monotonicMs(), 250);

    clock.advance(100ms);
    EXPECT_EQ(fired.last(), QStringLiteral("late"));
    EXPECT_EQ(ticks, 3);
    every.reset();
    clock.advance(1000ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ManualClockTest, SleepsWakeOnlyWhenTheirTimeComes)
{
    ManualClock clock;
    auto done = startTask(valueAfter(clock, 1000ms, 7));
    clock.advance(999ms);
    EXPECT_FALSE(done.isDone());
    clock.advance(1ms);
    EXPECT_TRUE(done.isDone());
    EXPECT_EQ(resultOf(done), 7);
}

TEST(ClockTimeout, TheFasterSideWins)
{
    ManualClock clock;

    auto inTime = startTask(withTimeout(clock, valueAfter(clock, 100ms, 1), 200ms));
    clock.advance(100ms);
    EXPECT_EQ(resultOf(inTime), 1);

    auto tooSlow = startTask(withTimeout(clock, valueAfter(clock, 500ms, 2), 200ms, QStringLiteral("probe")));
    clock.advance(200ms);
    ASSERT_TRUE(tooSlow.isDone());
    try {
        resultOf(tooSlow);
        FAIL() << "expected a time-out";
    } catch (const TimeoutError &error) {
        EXPECT_EQ(error.duration(), 200ms);
        EXPECT_TRUE(error.text().contains(QStringLiteral("Timeout")));
        EXPECT_TRUE(error.text().contains(QStringLiteral("probe")));
    }
    // The task was not cancelled: it finishes later and touches nothing that is gone.
    clock.advance(300ms);

    auto failing = startTask(withTimeout(clock, failAfter(clock, 50ms), 200ms));
    clock.advance(50ms);
    EXPECT_THROW(resultOf(failing), AppError);
    clock.advance(500ms); // the expired race timer must not fire into the finished race
}

TEST(ClockTimeout, LosingTaskMayOutliveItsCaller)
{
    ManualClock clock;
    auto owner = std::make_shared<int>(5);
    std::weak_ptr<int> watch = owner;
    auto slow = [](Clock &c, std::shared_ptr<int> held) -> QCoro::Task<int> {
        co_await c.sleep(1000ms);
        co_return *held;
    };
    auto raced = startTask(withTimeout(clock, slow(clock, std::move(owner)), 10ms));
    clock.advance(10ms);
    EXPECT_THROW(resultOf(raced), TimeoutError);
    EXPECT_FALSE(watch.expired()); // still held by the running task
    clock.advance(1000ms);
    EXPECT_TRUE(watch.expired()); // the task finished and released it
}

TEST(SystemClockTest, RealTimersAndTimeout)
{
    Clock &clock = Clock::system();
    const qint64 before = clock.monotonicMs();
    runTask(clock.sleep(20ms));
    EXPECT_GE(clock.monotonicMs() - before, 20);
    EXPECT_THROW(runTask(withTimeout(clock, valueAfter(clock, 60ms, 1), 10ms)), TimeoutError);
    runTask(clock.sleep(80ms)); // let the losing task finish
    EXPECT_EQ(runTask(withTimeout(clock, valueAfter(clock, 5ms, 3), 2000ms)), 3);

    int ticks = 0;
    Timer periodic = clock.periodic(5ms, [&] { ++ticks; });
    EXPECT_TRUE(spinUntil([&] { return ticks >= 3; }, 2s));
}

TEST(CoroutineAssertions, StopTheCoroutineAtTheFirstFailure)
{
    ManualClock clock;
    bool reachedEnd = false;
    auto body = [&]() -> QCoro::Task<void> {
        const int value = co_await valueAfter(clock, 0ms, 4);
        CO_ASSERT_EQ(value, 4);
        CO_ASSERT_TRUE(value > 3);
        reachedEnd = true;
    };
    auto done = startTask(body());
    clock.advance(0ms);
    resultOf(done);
    EXPECT_TRUE(reachedEnd);
}

TEST(CompletionTest, WaitersRunAfterTheCompleterAndAChainFinishesInOneTurn)
{
    Completion<int> first;
    Completion<int> second;
    QStringList steps;
    auto relay = [](Completion<int> in, Completion<int> out, QStringList &log) -> QCoro::Task<void> {
        const int value = co_await in;
        log << QStringLiteral("relay %1").arg(value);
        out.resolve(value + 1);
    };
    auto sink = [](Completion<int> in, QStringList &log) -> QCoro::Task<void> {
        log << QStringLiteral("sink %1").arg(co_await in);
    };
    auto relaying = startTask(relay(first, second, steps));
    auto sinking = startTask(sink(second, steps));

    first.resolve(1);
    steps << QStringLiteral("completer done");
    EXPECT_FALSE(first.resolve(9)); // the first outcome wins
    // One turn of the event loop runs the whole chain, in order, after the completer returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(steps,
              (QStringList{QStringLiteral("completer done"), QStringLiteral("relay 1"), QStringLiteral("sink 2")}));
    EXPECT_TRUE(sinking.isDone());
    EXPECT_EQ(completion_detail::pendingResumptions(), 0);
}

TEST(CompletionTest, NextTurnGivesTheEventLoopATurn)
{
    int turns = 0;
    auto counter = [](int &count) -> QCoro::Task<void> {
        for (int i = 0; i < 3; ++i) {
            co_await NextTurn{};
            ++count;
        }
    };
    auto counting = startTask(counter(turns));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(turns, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(turns, 2);
    resultOf(counting);
    EXPECT_EQ(turns, 3);
}
