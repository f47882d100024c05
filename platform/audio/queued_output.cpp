/*
 * Shared core of an output device: Write appends caller buffers to pending_ under mutex_, a
 * backend pulls their bytes with Consume, and each finished buffer becomes a Done message posted
 * to the notifier thread, which calls the owner's callback. posted_ counts messages queued and
 * delivered_ counts messages delivered, so WaitDelivered can hold Reset until its Done messages
 * have reached the callback. transport_ keeps Pause, Restart and Close one at a time, so the
 * backend's pause, resume and stop hooks never overlap. Messages are posted under mutex_ without
 * waking the thread, and the thread is woken once the lock is released. A buffer goes back as soon
 * as it has been copied, or, in hand-back-when-heard mode, only when HandBackHeard reports that
 * the heard position has passed its end.
 */
#include "platform/audio/queued_output.h"

#include <cstring>

namespace platform::audio {

QueuedOutputDevice::QueuedOutputDevice(int deviceId, const OutputFormat& format,
                                       OutputCallback callback)
    : deviceId_(deviceId), format_(format), callback_(std::move(callback))
{
}

QueuedOutputDevice::~QueuedOutputDevice()
{
    // Ends the notification thread while callback_ and the counters its body touches still exist.
    notifier_.QuitAndJoin();
}

bool QueuedOutputDevice::StartNotifier(const std::string& threadName, bool handBackWhenHeard)
{
    // Fixed from here on; ConsumeLocked reads it to choose between handing buffers back at once
    // and leaving them for HandBackHeard.
    handBackWhenHeard_ = handBackWhenHeard;
    if (!notifier_.Start(threadName, [this](MessageQueue& queue) { NotifierBody(queue); }))
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Opened goes in first, and posting it under mutex_ orders it against any Done that a
        // concurrent Consume or Lose would post.
        PostLocked(OutputMessage::Opened, 0);
    }
    notifier_.Wake();
    return true;
}

void QueuedOutputDevice::NotifierBody(MessageQueue& queue)
{
    // Recorded so that Close and WaitDelivered can tell they are being called from inside the
    // callback, where waiting on this thread would never end.
    notifierId_ = std::this_thread::get_id();
    // A played buffer goes back to its writer through here.
    RaiseSoundMakingThread();
    ThreadMessage msg;
    // wParam carries the cookie given to Write for Done, and 0 for Opened and Closed.
    while (queue.Get(msg)) {
        if (callback_)
            callback_(static_cast<OutputMessage>(msg.message), msg.wParam);
        // The device's lock only when someone waits: a played buffer must
        // not cost the writer a thread switch on a lock it holds.
        ++delivered_;
        // delivered_ is raised before waiters_ is read, and a waiter raises waiters_ before it
        // tests delivered_, so one of the two always sees the other; taking mutex_ before
        // notifying keeps the notify from landing between a waiter's test and its sleep.
        if (waiters_.load() > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            deliveredCv_.notify_all();
        }
    }
}

// Must be called with mutex_ held. posted_ counts only messages the queue accepted, so
// WaitDelivered never waits for a message that cannot be delivered.
void QueuedOutputDevice::PostLocked(OutputMessage message, uintptr_t cookie)
{
    // Queued in order under the device's lock; the caller wakes the thread
    // once it has let go of the lock.
    if (notifier_.PostWithoutWake(static_cast<uint32_t>(message), cookie))
        ++posted_;
}

void QueuedOutputDevice::WaitDelivered()
{
    if (OnNotifierThread())
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    // The target is read under mutex_, where every PostLocked runs, so it covers exactly the
    // messages queued before this call: with posted_ at 7 the wait ends at the seventh delivery,
    // even if more messages are posted meanwhile.
    const uint64_t target = posted_;
    ++waiters_;
    deliveredCv_.wait(lock, [&] { return delivered_.load() >= target; });
    --waiters_;
}

int QueuedOutputDevice::Write(const char* data, uint32_t bytes, uintptr_t cookie)
{
    // A null pointer is accepted only with 0 bytes; such an empty buffer is handed back by the
    // next Consume that reaches it while the device plays.
    if (!data && bytes)
        return kOutputError;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // closing_ refuses writes while StopBackend runs without mutex_, so the empty queue that
        // Close checked stays empty.
        if (closed_ || closing_)
            return kOutputInvalidHandle;
        // Nothing written now would ever be played, nor handed back.
        if (lost_)
            return kOutputNoDriver;
        pending_.push_back(Pending{data, bytes, 0, cookie});
    }
    // Called outside mutex_, so a backend that pulls in response can call Consume, which takes
    // mutex_.
    OnQueueChanged();
    return kOutputOk;
}

int QueuedOutputDevice::Pause()
{
    std::lock_guard<std::mutex> transport(transport_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
            return kOutputInvalidHandle;
        // Set before PauseBackend, so ConsumeLocked stops copying at once, even before the
        // backend's own pause takes effect.
        paused_ = true;
    }
    PauseBackend();
    return kOutputOk;
}

int QueuedOutputDevice::Restart()
{
    {
        std::lock_guard<std::mutex> transport(transport_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_)
                return kOutputInvalidHandle;
            if (lost_)
                return kOutputNoDriver;
            // Cleared before resuming so that the backend's first pull finds bytes; a failed
            // resume sets it back and the device stays paused.
            paused_ = false;
        }
        const int result = ResumeBackend();
        if (result != kOutputOk) {
            std::lock_guard<std::mutex> lock(mutex_);
            paused_ = true;
            return result;
        }
    }
    OnQueueChanged();
    return kOutputOk;
}

bool QueuedOutputDevice::Paused() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

int QueuedOutputDevice::Reset()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
            return kOutputInvalidHandle;
    }
    // Every pending buffer, including a partly played one, gets its Done in queue order; paused_
    // is left as it was.
    ResetBackend([this] {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Pending& p : pending_)
            PostLocked(OutputMessage::Done, p.cookie);
        pending_.clear();
        position_ = 0;
    });
    notifier_.Wake();
    // On the notification thread this returns at once, so the Done messages arrive after the
    // current callback returns.
    WaitDelivered();
    return kOutputOk;
}

int QueuedOutputDevice::Close()
{
    // The notification thread cannot wait for itself to end.
    if (OnNotifierThread())
        return kOutputError;
    {
        std::lock_guard<std::mutex> transport(transport_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_ || closing_)
                return kOutputInvalidHandle;
            // The caller must first Reset or wait for every Done; closing_ then keeps Write out
            // while StopBackend runs without mutex_.
            if (!pending_.empty())
                return kOutputStillPlaying;
            closing_ = true;
        }
        const int result = StopBackend();
        std::lock_guard<std::mutex> lock(mutex_);
        // A failed stop leaves the device open, and Close may be tried again.
        closing_ = false;
        if (result != kOutputOk)
            return result;
        closed_ = true;
        // Nothing can follow Closed: closed_ stops Write, Reset and Consume, and with the queue
        // empty Lose and HandBackHeard have nothing to post.
        PostLocked(OutputMessage::Closed, 0);
    }
    notifier_.Wake();
    // Messages queued before the quit, Closed last, are delivered first.
    notifier_.QuitAndJoin();
    return kOutputOk;
}

uint32_t QueuedOutputDevice::Consume(uint8_t* out, uint32_t maxBytes)
{
    bool handedBack = false;
    const uint32_t copied = ConsumeLocked(out, maxBytes, handedBack);
    if (handedBack)
        notifier_.Wake();
    return copied;
}

uint32_t QueuedOutputDevice::ConsumeLocked(uint8_t* out, uint32_t maxBytes, bool& handedBack)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Paused or closed: nothing is copied, so the position stands still.
    if (paused_ || closed_)
        return 0;
    uint32_t copied = 0;
    size_t finished = 0;
    // Example: A holds 100 bytes with 60 played, B holds 50, maxBytes is 64. A gives 40 and is
    // finished with end = position + 40; B gives 24, still has 26 left, and the walk stops. Then
    // copied is 64 and finished is 1.
    for (Pending& p : pending_) {
        uint32_t left = p.bytes - p.played;
        if (left > 0 && copied < maxBytes) {
            const uint32_t n = left < maxBytes - copied ? left : maxBytes - copied;
            memcpy(out + copied, p.data + p.played, n);
            p.played += n;
            copied += n;
            left -= n;
        }
        // A partly played buffer ends the walk, so later buffers keep their order behind it.
        if (left > 0)
            break;
        // In heard mode, taken buffers stay in pending_ and the walk meets them again with nothing
        // left; this keeps the end recorded the first time.
        if (!p.taken) {
            p.taken = true;
            p.end = position_ + copied;
        }
        ++finished;
    }
    position_ += copied;
    // The bytes are out before their owner hears that they are.
    if (copied > 0)
        OnPlayed(out, copied);
    // In heard mode, finished also counts taken buffers left over from earlier calls, so the
    // buffers are popped only by HandBackHeard.
    if (handBackWhenHeard_) {
        handedBack = false;
        return copied;
    }
    handedBack = finished > 0;
    for (; finished > 0; --finished) {
        PostLocked(OutputMessage::Done, pending_.front().cookie);
        pending_.pop_front();
    }
    return copied;
}

void QueuedOutputDevice::HandBackHeard(uint64_t heardBytes)
{
    bool handedBack = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!pending_.empty()) {
            const Pending& p = pending_.front();
            // heardBytes is on the same scale as end. With ends of 100 and 160 and heardBytes 120,
            // only the first buffer goes back; the walk stops at the first buffer not yet taken or
            // not yet heard.
            if (!p.taken || p.end > heardBytes)
                break;
            PostLocked(OutputMessage::Done, p.cookie);
            pending_.pop_front();
            handedBack = true;
        }
    }
    if (handedBack)
        notifier_.Wake();
}

void QueuedOutputDevice::Lose(const std::string& reason)
{
    bool handedBack = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first loss records its reason; later calls still hand back whatever has been
        // queued since.
        if (!lost_) {
            lost_ = true;
            lostReason_ = reason;
        }
        // Partly played buffers go back as well, and the position is left where the sound stopped.
        for (const Pending& p : pending_)
            PostLocked(OutputMessage::Done, p.cookie);
        handedBack = !pending_.empty();
        pending_.clear();
    }
    if (handedBack)
        notifier_.Wake();
}

bool QueuedOutputDevice::Lost() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lost_;
}

std::string QueuedOutputDevice::LostReason() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lostReason_;
}

uint64_t QueuedOutputDevice::PositionBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Bytes copied out by Consume; a backend that knows what was heard overrides this.
    return position_;
}

}  // namespace platform::audio
