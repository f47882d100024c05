#pragma once
// The program's one connection to the sound server, on a main loop with a
// thread of its own (libpulse's threaded loop). The playback and record
// streams, the watch on the sources and the one-shot calls all go through
// it, so that the server going away (killed, crashed, restarted by an
// update or by the user) is one event for all of them: the streams on it
// fail at once, the listeners hear of it, and the connection is made again
// on the same loop, at once when a caller asks for it and every half second
// while a listener waits for the server to come back.
//
// Every call into libpulse is made with the loop's lock held (Locked). The
// callbacks run on the loop's thread with the lock held: they must neither
// wait for the server nor let go of the last reference to the connection.
// The connection lasts while anyone holds it; the next Get after that makes
// a new one.
#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::soundserver {

class Connection {
public:
    // The connection, ready to use: connected first when there is none, or
    // when the server went away since (never starting a server of its
    // own). Null, with the reason, when no server answers within a few
    // seconds, or when asked from the loop's own thread.
    static std::shared_ptr<Connection> Get(std::string* reason = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    class Locked {
    public:
        explicit Locked(Connection& connection) : connection_(connection) { connection_.Lock(); }
        ~Locked() { connection_.Unlock(); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        Connection& connection_;
    };
    void Lock();
    void Unlock();

    // With the lock held from here on.

    // The server's context while it is ready; null once it went away.
    pa_context* Context() const { return ready_ ? context_ : nullptr; }
    bool Ready() const { return ready_; }
    pa_mainloop_api* Api() const;
    // Why the last connection failed or ended, in the server's words.
    const std::string& LastError() const { return lastError_; }

    // Waits (the lock let go meanwhile) until done() holds or the server
    // took too long to answer (a few seconds); done()'s last answer.
    template <typename Done>
    bool WaitLocked(Done&& done)
    {
        Deadline deadline(*this);
        while (!done() && !deadline.passed)
            Wait();
        return done();
    }
    // Waits for the operation to end and lets go of it; true only when it
    // ran to its end (not for a null one, nor one cancelled because it took
    // too long or because the server went away).
    bool WaitForOperation(pa_operation* operation);
    // Wakes whoever waits in WaitLocked; for callbacks on the loop's thread.
    void Signal();

    // Told, on the loop's thread, when the server went away (false) and
    // when it answers again (true). While any listener is there, a lost
    // connection is tried again every half second.
    using Listener = std::function<void(bool ready)>;
    int Listen(Listener listener);
    void Forget(int id);

    // The server's change events of the facilities in `mask`, on the loop's
    // thread, on whichever connection is the current one.
    using EventHandler = std::function<void(pa_subscription_event_type_t type, uint32_t index)>;
    int Subscribe(pa_subscription_mask_t mask, EventHandler handler);
    void Unsubscribe(int id);

private:
    struct Deadline {
        explicit Deadline(Connection& connection);
        ~Deadline();
        Connection& connection;
        pa_time_event* event = nullptr;
        bool passed = false;
    };

    Connection() = default;
    bool StartLoop();
    bool InLoopThread() const;
    void Wait();
    // Makes a new context and asks it to connect; the state callback takes
    // it from there.
    void StartContext();
    void DropContext();
    bool EnsureReady(std::string* reason);
    void ScheduleRetry();
    void SubscribeAll();
    static void OnContextState(pa_context* context, void* self);
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self);
    static void OnRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
    bool connecting_ = false;
    std::string lastError_;
    pa_time_event* retry_ = nullptr;
    int nextId_ = 1;
    std::map<int, Listener> listeners_;
    std::map<int, std::pair<pa_subscription_mask_t, EventHandler>> subscriptions_;
};

// The server's words for the context's last failure.
std::string ContextError(pa_context* context);

// Operations whose callbacks take an object that may go before the answer
// comes: they are called off when it goes. With the loop's lock held.
class PendingOperations {
public:
    PendingOperations() = default;
    ~PendingOperations() { CancelAll(); }
    PendingOperations(const PendingOperations&) = delete;
    PendingOperations& operator=(const PendingOperations&) = delete;

    // Keeps the operation (null is nothing) until it ends or is called off.
    void Add(pa_operation* operation);
    // True while an operation added is still waiting for its answer.
    bool Waiting();
    void CancelAll();

private:
    void Prune();
    std::vector<pa_operation*> operations_;
};

// Lets go of a stream of ours for good: its callbacks are cleared, and it
// leaves the server once the server has it (a stream still being set up
// cannot be disconnected yet, and would otherwise play on, silent and
// unseen, for as long as the connection lasts). With the lock held.
void ReleaseStream(pa_stream* stream);

}  // namespace platform::soundserver
