#pragma once

#include <coroutine>
#include <functional>
#include <memory>

namespace engine {

// How a suspended routine waits.
enum class RoutineWait { None, Seconds, NextFrame, Until, EndOfFrame, Child };

// A frame routine: a C++20 coroutine that waits with `co_await Seconds(0.5)`,
// `co_await NextFrame()`, `co_await Until(predicate)`, `co_await EndOfFrame()` or
// `co_await OtherRoutine()`. Write routines as member functions of their component: the
// routine belongs to that component and never outlives it.
class Routine {
public:
    struct promise_type {
        RoutineWait wait = RoutineWait::None;
        double resumeAt = 0;     // game time, for Seconds
        long long sinceFrame = 0;  // frame of suspension; resumption only on a later frame
        std::function<bool()> until;
        std::coroutine_handle<promise_type> child;  // a nested routine being awaited

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
        ~promise_type() {
            if (child) child.destroy();
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle(h) {}
    Routine(Routine&& o) noexcept : handle(o.handle) { o.handle = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle = o.handle;
            o.handle = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    Handle Release() {
        Handle h = handle;
        handle = {};
        return h;
    }
    bool Valid() const { return static_cast<bool>(handle); }

    // Awaiting a routine runs it nested: the caller resumes once it has finished.
    bool await_ready() const noexcept { return !handle; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}

private:
    void Reset() {
        if (handle) handle.destroy();
        handle = {};
    }
    Handle handle;
};

// Waits this many seconds of game time (at least until the next frame).
struct Seconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Waits until the next frame's routine step.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Waits until the predicate holds, tested once per frame from the next frame on.
struct Until {
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// Waits until this frame has been drawn.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Identifies one started routine, to stop it.
struct RoutineState {
    bool stopped = false;
    bool finished = false;
};
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state(std::move(s)) {}
    bool Running() const { return state && !state->stopped && !state->finished; }
    explicit operator bool() const { return Running(); }

private:
    friend class Component;
    friend class Engine;
    std::shared_ptr<RoutineState> state;
};

}  // namespace engine
