#include "platform/soundserver/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::soundserver {

namespace {

// Below the sound servers' own real-time threads, above ordinary work.
constexpr int kRealtimePriority = 4;
// As the sound servers raise their threads where they cannot run them in
// real time.
constexpr int kRaisedNice = -11;

bool RaiseNice()
{
    // On Linux the nice level is the thread's own.
    const id_t thread = static_cast<id_t>(syscall(SYS_gettid));
    return getpriority(PRIO_PROCESS, thread) <= kRaisedNice || setpriority(PRIO_PROCESS, thread, kRaisedNice) == 0;
}

}  // namespace

bool RaiseCurrentThread(SoundWork work)
{
    if (work == SoundWork::Answering) {
        // Round robin among equals; the kernel keeps real-time threads from
        // taking the whole machine (it reserves a share for the others).
        sched_param param{};
        param.sched_priority = kRealtimePriority;
        if (pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
            return true;
    }
    return RaiseNice();
}

}  // namespace platform::soundserver
