#pragma once

// (A Qt header first: moc, which reads this file through QObject headers, cannot parse <concepts> otherwise.)
#include <QtGlobal>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace completion_detail {
// Resumes a suspended coroutine soon, from the event loop rather than from the code that completed it, so a
// completion never runs its waiters inside the completer's stack (a timer callback, a socket handler).
// Resumptions queued while others run join the same pass: a chain of completions (reply, turn, caller)
// finishes in one turn of the event loop instead of one turn per link.
void resumeSoon(std::coroutine_handle<> handle);
// Resumes a suspended coroutine on a later turn of the event loop, after the events already waiting.
void resumeNextTurn(std::coroutine_handle<> handle);
// How many resumptions are queued but not yet run; the manual test clock drains them between timers.
int pendingResumptions();
} // namespace completion_detail

// Declared first in a handler that the event loop calls directly (a socket's data has arrived), it makes the
// completions resolved in the handler resume their waiters when it ends, instead of one more turn of the event
// loop later. The handler must touch nothing of its own after this object's scope ends: a waiter may have
// closed or destroyed its object.
class ResumeWhenHandlerEnds {
public:
    ResumeWhenHandlerEnds();
    ~ResumeWhenHandlerEnds();
    ResumeWhenHandlerEnds(const ResumeWhenHandlerEnds &) = delete;
    ResumeWhenHandlerEnds &operator=(const ResumeWhenHandlerEnds &) = delete;
};

// A one-shot result that any number of coroutines can await: the first resolve or reject wins, later ones
// are ignored. Copies share one state, so the losing side of a race only ever touches that shared state.
template<typename T = void>
class Completion {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done = false;
    };

public:
    Completion()
        : _state(std::make_shared<State>())
    {
    }

    // An already resolved completion.
    static Completion resolved() requires std::is_void_v<T>
    {
        Completion done;
        done.resolve();
        return done;
    }
    // An already failed completion.
    static Completion rejected(std::exception_ptr error)
    {
        Completion failed;
        failed.reject(std::move(error));
        return failed;
    }

    bool isDone() const { return _state->done; }

    template<typename U = T>
    requires(!std::is_void_v<U>) bool resolve(U value)
    {
        if (_state->done) {
            return false;
        }
        _state->value.emplace(std::move(value));
        return finish();
    }

    template<typename U = T>
    requires std::is_void_v<U>
    bool resolve()
    {
        if (_state->done) {
            return false;
        }
        _state->value.emplace();
        return finish();
    }

    bool reject(std::exception_ptr error)
    {
        if (_state->done) {
            return false;
        }
        _state->error = std::move(error);
        return finish();
    }

    // The outcome of a completion that is done: its value, or its failure rethrown.
    T result() const
    {
        if (_state->error) {
            std::rethrow_exception(_state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return *_state->value;
        }
    }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume()
            {
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                if constexpr (!std::is_void_v<T>) {
                    return *state->value;
                }
            }
        };
        return Awaiter{_state};
    }

private:
    bool finish()
    {
        _state->done = true;
        auto waiters = std::move(_state->waiters);
        for (auto handle : waiters) {
            completion_detail::resumeSoon(handle);
        }
        return true;
    }

    std::shared_ptr<State> _state;
};

// Awaiting this suspends until a later turn of the event loop: asynchronous delivery without a timer.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { completion_detail::resumeNextTurn(handle); }
    void await_resume() const noexcept {}
};
