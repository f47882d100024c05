/*
 * Lets a test learn whether another X client has caught up on its input, and what the kernel
 * scheduler counted for threads, read from their /proc schedstat files. DisplayPing holds its own
 * display connection, opened with the two atoms a ping needs and a watch on the root window's
 * substructure. Answered sends the ping as a WM_PROTOCOLS client message carrying a fresh serial.
 * It then drains the connection's event queue for the matching reply, calls 'meanwhile' at fixed
 * intervals, and sleeps in poll on the connection's socket until the next event, the next call or
 * the deadline.
 */
#include "tests/ui/display_ping.h"

#include "tests/ui/x_errors.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace uitest {

struct DisplayPing::Connection {
    Display* display = nullptr;
    Atom protocols = 0;
    Atom ping = 0;
    // Raised once per ping, so a late reply to an earlier ping carries an older serial and is not
    // taken as this one's answer.
    long serial = 0;
};

namespace {

// A schedstat file: nanoseconds run, nanoseconds spent ready to run on a
// run queue.
SchedulerTimes ReadTimes(const std::string& path)
{
    std::ifstream stat(path);
    unsigned long long ran = 0, waited = 0;
    // A missing or unparsable file yields zero for both times.
    if (!(stat >> ran >> waited))
        return {};
    // Nanoseconds to milliseconds: 2500000 becomes 2.5.
    return {double(ran) / 1e6, double(waited) / 1e6};
}

// Between two calls of a test's 'meanwhile' while a ping waits.
constexpr int kMeanwhileEveryMs = 100;

}  // namespace

SchedulerTimes ThreadTimes(pid_t pid, bool allThreads)
{
    const std::string process = "/proc/" + std::to_string(pid);
    if (!allThreads)
        return ReadTimes(process + "/task/" + std::to_string(pid) + "/schedstat");
    SchedulerTimes sum;
    if (DIR* tasks = opendir((process + "/task").c_str())) {
        while (const dirent* task = readdir(tasks)) {
            // Skips "." and ".."; a thread whose file has gone since the listing adds zero.
            if (task->d_name[0] == '.')
                continue;
            const SchedulerTimes one = ReadTimes(process + "/task/" + task->d_name + "/schedstat");
            sum.ranMs += one.ranMs;
            sum.waitedMs += one.waitedMs;
        }
        closedir(tasks);
    }
    return sum;
}

SchedulerTimes ThisThreadTimes()
{
    return ReadTimes("/proc/thread-self/schedstat");
}

DisplayPing::DisplayPing() : connection_(new Connection)
{
    connection_->display = XOpenDisplay(nullptr);
    if (!connection_->display)
        return;
    Display* d = connection_->display;
    connection_->protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    connection_->ping = XInternAtom(d, "_NET_WM_PING", False);
    // The answer goes to the root window, to whoever listens there.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    // The root window selection is in force on the server before the first ping is sent.
    XSync(d, False);
}

DisplayPing::~DisplayPing()
{
    if (connection_->display)
        XCloseDisplay(connection_->display);
    delete connection_;
}

bool DisplayPing::Answered(unsigned long window, int timeoutMs, const std::function<bool()>& meanwhile)
{
    Display* d = connection_->display;
    if (!d || window == 0)
        return false;
    const long serial = ++connection_->serial;
    {
        OwnXErrors errors(d);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = connection_->protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(connection_->ping);
        event.xclient.data.l[1] = serial;
        event.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(d, window, False, NoEventMask, &event);
        XSync(d, False);
        // The XSync before this makes the server report any error from the send, such as a window
        // that is gone, before it is checked.
        if (errors.Failed())
            return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto nextMeanwhile = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMeanwhileEveryMs);
    for (;;) {
        {
            OwnXErrors errors(d);
            while (XPending(d) > 0) {
                XEvent answer;
                XNextEvent(d, &answer);
                if (answer.type == ClientMessage && answer.xclient.message_type == connection_->protocols &&
                    answer.xclient.data.l[0] == static_cast<long>(connection_->ping) &&
                    answer.xclient.data.l[1] == serial)
                    return true;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        // Checked only after the queue is drained, so a reply already queued at the deadline still
        // counts. A timeoutMs of zero or less allows exactly one drain.
        if (now >= end)
            return false;
        if (now >= nextMeanwhile) {
            if (!meanwhile())
                return false;
            // Timed from after 'meanwhile' returns, so a slow call is not followed straight away
            // by another.
            nextMeanwhile = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMeanwhileEveryMs);
        }
        const auto until = std::min(end, nextMeanwhile);
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        // The +1 rounds the truncated wait upward: 0.7 ms left casts to 0, which would make poll
        // return at once and spin.
        poll(&p, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1);
    }
}

}  // namespace uitest
