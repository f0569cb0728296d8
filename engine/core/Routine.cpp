/*
 * Records on a suspended coroutine's promise what it waits for and the frame in which it stopped.
 * Seconds adds a resume time, Until its predicate, and awaiting another routine a child handle.
 */
#include "engine/core/Routine.h"

#include <exception>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
void Suspend(Routine::Handle h, RoutineWait wait) {
    auto& p = h.promise();
    p.wait = wait;
    p.sinceFrame = Engine::Current().Time().frameCount;
}
}  // namespace

void Routine::promise_type::unhandled_exception() noexcept {
    try {
        // Rethrown only to tell the exception types apart. Both handlers swallow it, so the
        // coroutine goes on to its final suspend and counts as done, and a parent awaiting it is
        // not failed by it.
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("routine stopped by an exception: ") + e.what());
    } catch (...) {
        Log::Error("routine stopped by an exception");
    }
}

bool Routine::await_suspend(Handle parent) {
    // Takes ownership out of the awaited Routine. The child is destroyed below if it ends at once;
    // otherwise the parent's promise holds it and destroys it in its destructor.
    Handle child = Release();
    // The child was created suspended, so this runs it to its first wait or its end.
    child.resume();
    if (child.done()) {
        child.destroy();
        return false;  // finished at once: the parent goes on without waiting
    }
    Suspend(parent, RoutineWait::Child);
    parent.promise().child = child;
    return true;
}

void Seconds::await_suspend(Routine::Handle h) const {
    Suspend(h, RoutineWait::Seconds);
    h.promise().resumeAt = Engine::Current().Time().time + seconds;
}

void NextFrame::await_suspend(Routine::Handle h) const { Suspend(h, RoutineWait::NextFrame); }

void Until::await_suspend(Routine::Handle h) {
    Suspend(h, RoutineWait::Until);
    h.promise().until = std::move(predicate);
}

void EndOfFrame::await_suspend(Routine::Handle h) const { Suspend(h, RoutineWait::EndOfFrame); }

}  // namespace engine
