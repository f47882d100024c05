/*
 * A flag that threads wait on, guarded by a mutex and condition variable. Set raises it and wakes
 * waiters, and Wait blocks until it is raised or the timeout passes. An auto-reset event lowers
 * the flag again for the one waiter that gets through.
 */
#include "platform/thread/event.h"

#include <chrono>

namespace platform {

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}

void Event::Set()
{
    {
        // The flag changes under the mutex, so a waiter's predicate check cannot miss it. The
        // notify comes after the unlock.
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    // Manual reset leaves the flag raised for everyone, so all waiters wake. Auto reset lets only
    // one through, so one is woken.
    if (manualReset_)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool Event::Wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A negative timeout waits with no limit, and zero only checks the flag.
    if (timeoutMs < 0) {
        cv_.wait(lock, [this] { return set_; });
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; })) {
        return false;
    }
    // Auto reset: the waiter that got through takes the flag down, so the next Wait blocks again.
    if (!manualReset_)
        set_ = false;
    return true;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

}  // namespace platform
