/*
 * Keeps one process-wide client of the sound server on a threaded main loop, shared by every
 * caller that holds it. Get creates it on first use or after all holders have let go, then
 * connects under the loop's lock, waiting for the context to become ready or fail. State changes
 * are reported to listeners, and while any listener exists a lost or failed connection is retried
 * every half second. Event subscriptions are merged into one server-side mask and dispatched to
 * their handlers by facility.
 */
#include "platform/soundserver/connection.h"

#include <mutex>
#include <vector>

#include "platform/soundserver/thread_priority.h"

namespace platform::soundserver {

namespace {

// How long a Deadline lets a waiter wait for the server: five seconds.
constexpr pa_usec_t kAnswerLimitUs = 5 * PA_USEC_PER_SEC;
// The delay before each reconnection attempt.
constexpr pa_usec_t kRetryUs = 500 * PA_USEC_PER_MSEC;

// Guards g_connection. The pointer is weak, so the connection dies with its last holder and the
// next Get builds a fresh one.
std::mutex g_mutex;
std::weak_ptr<Connection> g_connection;

// Writes the text only when the caller asked for a reason.
void Say(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
}

}  // namespace

std::string ContextError(pa_context* context)
{
    return context ? pa_strerror(pa_context_errno(context)) : "the sound server went away";
}

// Null operations are ignored. Finished ones are pruned first so the list does not grow with old
// entries.
void PendingOperations::Add(pa_operation* operation)
{
    if (!operation)
        return;
    Prune();
    operations_.push_back(operation);
}

bool PendingOperations::Waiting()
{
    Prune();
    return !operations_.empty();
}

// Drops and releases every operation that is done or cancelled; only running ones stay.
void PendingOperations::Prune()
{
    std::erase_if(operations_, [](pa_operation* o) {
        if (pa_operation_get_state(o) == PA_OPERATION_RUNNING)
            return false;
        pa_operation_unref(o);
        return true;
    });
}

void PendingOperations::CancelAll()
{
    for (pa_operation* operation : operations_) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    operations_.clear();
}

// Clears the data callbacks first so none of them reaches an owner that is going away.
void ReleaseStream(pa_stream* stream)
{
    if (!stream)
        return;
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    // A stream still being created is not disconnected at once. Its state callback disconnects it
    // when it becomes ready, and releases the last reference when it fails or terminates.
    if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
        // Our reference goes once the stream has ended.
        pa_stream_set_state_callback(
            stream,
            [](pa_stream* s, void*) {
                const pa_stream_state_t state = pa_stream_get_state(s);
                if (state == PA_STREAM_READY) {
                    pa_stream_disconnect(s);
                } else if (!PA_STREAM_IS_GOOD(state)) {
                    pa_stream_set_state_callback(s, nullptr, nullptr);
                    pa_stream_unref(s);
                }
            },
            nullptr);
        return;
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

// Creation happens under g_mutex, so concurrent callers share one instance. Connecting happens
// outside that mutex, under the connection's own lock.
std::shared_ptr<Connection> Connection::Get(std::string* reason)
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        connection = g_connection.lock();
        if (!connection) {
            connection.reset(new Connection);
            if (!connection->StartLoop()) {
                Say(reason, "the sound server's client could not start");
                return nullptr;
            }
            g_connection = connection;
        }
    }
    // The loop's own thread would wait for itself.
    if (connection->InLoopThread()) {
        Say(reason, "the sound server was asked from its own thread");
        return nullptr;
    }
    bool ready = false;
    {
        Locked lock(*connection);
        ready = connection->EnsureReady(reason);
    }
    return ready ? connection : nullptr;
}

// Starts the loop thread. The once-event runs on that thread and raises its priority for answering
// the server.
bool Connection::StartLoop()
{
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        return false;
    pa_threaded_mainloop_set_name(loop_, "sound server");
    if (pa_threaded_mainloop_start(loop_) < 0)
        return false;
    // The thread answers the server's requests for sound: it runs before
    // ordinary work where the system lets it.
    Lock();
    pa_mainloop_api_once(Api(), [](pa_mainloop_api*, void*) { RaiseCurrentThread(SoundWork::Answering); }, nullptr);
    Unlock();
    return true;
}

// The retry timer and context are freed under the lock. The loop is stopped only after unlocking,
// since stopping waits for the loop thread.
Connection::~Connection()
{
    if (!loop_)
        return;
    Lock();
    if (retry_)
        Api()->time_free(retry_);
    retry_ = nullptr;
    DropContext();
    Unlock();
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void Connection::Lock()
{
    pa_threaded_mainloop_lock(loop_);
}

void Connection::Unlock()
{
    pa_threaded_mainloop_unlock(loop_);
}

bool Connection::InLoopThread() const
{
    return pa_threaded_mainloop_in_thread(loop_) != 0;
}

pa_mainloop_api* Connection::Api() const
{
    return pa_threaded_mainloop_get_api(loop_);
}

void Connection::Wait()
{
    pa_threaded_mainloop_wait(loop_);
}

void Connection::Signal()
{
    pa_threaded_mainloop_signal(loop_, 0);
}

// Arms a timer that fires after kAnswerLimitUs on the loop thread. It marks the deadline passed
// and wakes the waiter, which can then stop waiting.
Connection::Deadline::Deadline(Connection& c) : connection(c)
{
    struct timeval limit;
    pa_timeval_add(pa_gettimeofday(&limit), kAnswerLimitUs);
    event = c.Api()->time_new(
        c.Api(), &limit,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            auto& deadline = *static_cast<Deadline*>(self);
            deadline.passed = true;
            deadline.connection.Signal();
        },
        this);
}

Connection::Deadline::~Deadline()
{
    if (event)
        connection.Api()->time_free(event);
}

// True only when the operation reached DONE. A null operation, one cancelled, or one still running
// when the wait ends gives false; one still running is cancelled then.
bool Connection::WaitForOperation(pa_operation* operation)
{
    if (!operation)
        return false;
    // The state changes after the operation's own callback, if any, ran.
    pa_operation_set_state_callback(
        operation, [](pa_operation*, void* self) { static_cast<Connection*>(self)->Signal(); }, this);
    WaitLocked([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

// Any earlier context is dropped first. NOAUTOSPAWN means an absent server is not started. A
// connect call that fails at once records the error and schedules a retry.
void Connection::StartContext()
{
    DropContext();
    context_ = pa_context_new(Api(), "KVO Studio");
    if (!context_) {
        lastError_ = "the sound server's client could not be set up";
        return;
    }
    pa_context_set_state_callback(context_, &Connection::OnContextState, this);
    pa_context_set_subscribe_callback(context_, &Connection::OnEvent, this);
    connecting_ = true;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        lastError_ = ContextError(context_);
        connecting_ = false;
        ScheduleRetry();
    }
}

// The callbacks are detached before disconnecting, so OnContextState does not run for this
// teardown. Both flags are then reset.
void Connection::DropContext()
{
    if (!context_)
        return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
        pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    ready_ = false;
    connecting_ = false;
}

// Waits for OnContextState to clear connecting_. If it is still set when the wait ends, the server
// took too long; that attempt is dropped and a retry is scheduled.
bool Connection::EnsureReady(std::string* reason)
{
    if (ready_)
        return true;
    if (!connecting_)
        StartContext();
    WaitLocked([&] { return !connecting_; });
    if (ready_)
        return true;
    if (connecting_) {
        lastError_ = "the sound server does not answer";
        DropContext();
        ScheduleRetry();
    }
    Say(reason, lastError_.empty() ? std::string("no sound server answers") : lastError_);
    return false;
}

// Retries only while someone listens, with at most one timer pending.
void Connection::ScheduleRetry()
{
    if (listeners_.empty() || retry_)
        return;
    struct timeval at;
    pa_timeval_add(pa_gettimeofday(&at), kRetryUs);
    retry_ = Api()->time_new(Api(), &at, &Connection::OnRetry, this);
}

// The timer is one-shot: it frees its own event. It reconnects only if the connection is still
// down and nobody else is connecting.
void Connection::OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    Connection& c = *static_cast<Connection*>(self);
    api->time_free(event);
    c.retry_ = nullptr;
    if (!c.ready_ && !c.connecting_ && !c.listeners_.empty())
        c.StartContext();
}

void Connection::OnContextState(pa_context* context, void* self)
{
    Connection& c = *static_cast<Connection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        c.connecting_ = false;
        c.ready_ = true;
        c.lastError_.clear();
        c.SubscribeAll();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // Listeners hear false only when a working connection is lost, not when an attempt to
        // connect fails.
        const bool wasReady = c.ready_;
        c.lastError_ = wasReady ? "the sound server went away" : ContextError(context);
        c.ready_ = false;
        c.connecting_ = false;
        if (wasReady) {
            // Copied: a listener may forget itself.
            std::vector<Listener> told;
            for (const auto& [id, listener] : c.listeners_)
                told.push_back(listener);
            for (const Listener& listener : told)
                listener(false);
        }
        c.ScheduleRetry();
    }
    // Wakes EnsureReady's waiter before listeners are told of readiness.
    c.Signal();
    if (state == PA_CONTEXT_READY) {
        std::vector<Listener> told;
        for (const auto& [id, listener] : c.listeners_)
            told.push_back(listener);
        for (const Listener& listener : told)
            listener(true);
    }
}

// Listener and subscription ids come from one counter. A listener added while disconnected starts
// background reconnection.
int Connection::Listen(Listener listener)
{
    const int id = nextId_++;
    listeners_[id] = std::move(listener);
    if (!ready_ && !connecting_)
        ScheduleRetry();
    return id;
}

void Connection::Forget(int id)
{
    listeners_.erase(id);
}

int Connection::Subscribe(pa_subscription_mask_t mask, EventHandler handler)
{
    const int id = nextId_++;
    subscriptions_[id] = {mask, std::move(handler)};
    SubscribeAll();
    return id;
}

void Connection::Unsubscribe(int id)
{
    if (subscriptions_.erase(id))
        SubscribeAll();
}

// Before the context is ready this does nothing; readiness calls it again. The union of all masks
// is sent, and the operation is released without waiting for it.
void Connection::SubscribeAll()
{
    if (!ready_)
        return;
    unsigned mask = 0;
    for (const auto& [id, subscription] : subscriptions_)
        mask |= subscription.first;
    if (pa_operation* operation =
            pa_context_subscribe(context_, static_cast<pa_subscription_mask_t>(mask), nullptr, nullptr))
        pa_operation_unref(operation);
}

// A facility's mask bit is 1 shifted by its number; for example, facility 1 is tested against bit
// 2. Handlers are copied first so that one of them can unsubscribe while they run.
void Connection::OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* self)
{
    Connection& c = *static_cast<Connection*>(self);
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    std::vector<EventHandler> told;
    for (const auto& [id, subscription] : c.subscriptions_)
        if (subscription.first & (1u << facility))
            told.push_back(subscription.second);
    for (const EventHandler& handler : told)
        handler(type, index);
}

}  // namespace platform::soundserver
