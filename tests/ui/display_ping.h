// Whether another program on the display has handled the input the display
// holds for it so far. The display's ping (the window manager's
// _NET_WM_PING) goes to one of its windows; its toolkit answers it only
// once every event that came before it is handled, clicks and keys
// included. A test waits for the answer instead of for a time it hopes is
// long enough.
//
// How long an answer took is the scheduler's as much as the program's on a
// busy machine: the run-queue waits below tell them apart.
#pragma once

#include <sys/types.h>

#include <functional>

namespace uitest {

// What the kernel's scheduler counted for threads since they started, in
// milliseconds: how long they ran, and how long they waited, ready to run,
// for a CPU. Zero when it cannot be read.
struct SchedulerTimes {
    double ranMs = 0;
    double waitedMs = 0;
};
// The process's main thread, or all its threads.
SchedulerTimes ThreadTimes(pid_t pid, bool allThreads);
// The calling thread.
SchedulerTimes ThisThreadTimes();

class DisplayPing {
public:
    DisplayPing();
    ~DisplayPing();
    DisplayPing(const DisplayPing&) = delete;
    DisplayPing& operator=(const DisplayPing&) = delete;

    // Pings the window (an X window id) and waits for its answer, calling
    // 'meanwhile' a few times a second while it waits (a test drains the
    // program's output there, without waiting; false from it ends the
    // wait); false when no answer came within timeoutMs or the window is
    // not there. Between the calls the thread sleeps until the answer
    // comes, so that it is woken (and kept waiting for a CPU) only then.
    bool Answered(unsigned long window, int timeoutMs, const std::function<bool()>& meanwhile);

private:
    struct Connection;
    Connection* connection_;
};

}  // namespace uitest
