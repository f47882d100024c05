// The playback stream. How far the listener has heard is worked out from
// the server's timing reports rather than libpulse's own clock, which
// stands still short of the end once the stream has run dry (it subtracts
// the sink's latency from a read index that no longer moves).
//
// On a busy machine the server's buffer runs dry when the connection's
// thread is not run in time to answer its requests for more: that thread
// asks to run before ordinary work (thread_priority.h), and no other thread
// takes its lock while the sound runs (a thread the machine sets aside
// while holding it would hold the sound up with it): more sound queued
// only wakes it, and the heard figure is read from a published copy.
#include "platform/soundserver/play_stream.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/soundserver/connection.h"
#include "platform/soundserver/heard_clock.h"

namespace platform::soundserver {

namespace {

// What the server may hold of ours: enough to ride out a busy desktop for
// a while, little enough that a volume change is soon heard.
constexpr pa_usec_t kServerBufferUs = 250 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kRequestUs = 20 * PA_USEC_PER_MSEC;
// How often the heard position is asked for while the sound runs.
constexpr pa_usec_t kTimingStepUs = 20 * PA_USEC_PER_MSEC;

}  // namespace

struct PlayStream::State {
    std::shared_ptr<Connection> connection;
    pa_sample_spec spec{};
    pa_stream* stream = nullptr;
    pa_time_event* timer = nullptr;
    Pull pull;
    Progress progress;
    Gone goneCallback;
    bool paused = false;
    bool failed = false;
    bool closed = false;
    uint64_t written = 0;     // bytes handed to the current stream
    uint64_t heard = 0;       // the most heard so far, bytes
    bool running = false;     // the server plays it, by its last report
    std::vector<uint8_t> scratch;
    PendingOperations asked;  // timing reports asked for
    // For the other threads, which never take the loop's lock while the
    // sound runs: the heard figure, and a wake for the loop's thread when
    // more sound is queued.
    std::unique_ptr<HeardClock> clock;
    int wakeFd = -1;
    pa_io_event* wake = nullptr;

    ~State()
    {
        if (connection) {
            Connection::Locked lock(*connection);
            StopTimer();
            DropStream();
            if (wake)
                connection->Api()->io_free(wake);
        }
        if (wakeFd >= 0)
            close(wakeFd);
    }

    size_t FrameBytes() const { return pa_frame_size(&spec); }

    void DropStream()
    {
        // Answers still to come would find this state gone.
        asked.CancelAll();
        ReleaseStream(stream);
        stream = nullptr;
    }

    bool Connect()
    {
        if (!connection->Context())
            return false;
        stream = pa_stream_new(connection->Context(), "Playback", &spec, nullptr);
        if (!stream)
            return false;
        pa_stream_set_state_callback(stream, &State::OnStreamState, this);
        pa_stream_set_write_callback(stream, &State::OnWrite, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kServerBufferUs, &spec));
        // Starts with the first frame, and after running dry as soon as
        // more comes; never plays past what it was given.
        attributes.prebuf = static_cast<uint32_t>(FrameBytes());
        attributes.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kRequestUs, &spec));
        attributes.fragsize = static_cast<uint32_t>(-1);
        auto flags = PA_STREAM_ADJUST_LATENCY;
        if (paused)
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED);
        written = 0;
        heard = 0;
        running = false;
        return pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) >= 0;
    }

    bool Ready() const { return stream && pa_stream_get_state(stream) == PA_STREAM_READY; }

    // Why the stream can play no more: the server went away with the
    // connection, or ended this stream alone.
    std::string FailureReason() const
    {
        return connection->Ready() ? "the sound server ended the program's sound (the output it played to went away)"
                                   : "the sound server went away";
    }

    void Fail()
    {
        if (failed)
            return;
        failed = true;
        running = false;
        // The sound stopped where it was last heard.
        clock->Publish(heard, written, false);
        StopTimer();
        goneCallback(FailureReason());
    }

    static void OnStreamState(pa_stream* s, void* self)
    {
        State& state = *static_cast<State*>(self);
        const pa_stream_state_t now = pa_stream_get_state(s);
        if (now == PA_STREAM_READY) {
            state.Fill();
            state.StartTimer();
        } else if (now == PA_STREAM_FAILED || now == PA_STREAM_TERMINATED) {
            state.Fail();
        }
        state.connection->Signal();
    }

    static void OnWrite(pa_stream*, size_t, void* self) { static_cast<State*>(self)->Fill(); }

    void Fill()
    {
        if (failed || closed)
            return;
        if (!stream && !Connect()) {
            Fail();
            return;
        }
        if (!Ready())
            return;
        const size_t frame = FrameBytes();
        size_t room = std::max(pa_stream_writable_size(stream), ShortOfBudget());
        while (room >= frame) {
            const size_t want = room - room % frame;
            if (scratch.size() < want)
                scratch.resize(want);
            const size_t got = pull(scratch.data(), want);
            if (got == 0)
                break;
            if (pa_stream_write(stream, scratch.data(), got, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                Fail();
                return;
            }
            written += got;
            room -= std::min(room, got);
        }
        // Published afresh: the figure last worked out is as old as the
        // report it came from, and stamped now it would hold the clock back.
        Heard();
    }

    // What the server holds of ours falls short of the time it may hold,
    // in bytes. The server splits that time between the stream's queue and
    // the output's own latency as it plans the output to run, and asks only
    // for the queue's part; an output kept shorter than planned (another
    // client wants it quick) would leave the server the queue's part alone,
    // and a thread of ours held up for longer than that would be heard as a
    // gap. Writing ahead of its asking keeps the full time in the server.
    size_t ShortOfBudget()
    {
        const uint64_t budget = pa_usec_to_bytes(kServerBufferUs, &spec);
        const uint64_t held = written - std::min(written, Heard());
        const uint64_t shortBy = held < budget ? budget - held : 0;
        return size_t(shortBy - shortBy % FrameBytes());
    }

    // Woken by Kick on another thread: more sound is queued.
    static void OnWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self)
    {
        uint64_t count = 0;
        while (read(fd, &count, sizeof count) > 0) {
        }
        static_cast<State*>(self)->Fill();
    }

    // Where the listener is now, by the latest timing report and the time
    // since it was made.
    uint64_t Heard()
    {
        if (!Ready())
            return heard;
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        if (!timing) {
            // No report yet: nothing is known to be heard beyond `heard`.
            clock->Publish(heard, written, false);
            return heard;
        }
        running = timing->playing && !paused;
        // Worked out as an offset from the read index, so that a stream
        // played to its end is heard to its last byte.
        const uint64_t read = uint64_t(std::max<int64_t>(timing->read_index, 0));
        int64_t offsetUs = 0;
        if (!paused) {
            const int64_t age = int64_t(pa_timeval_age(&timing->timestamp));
            if (timing->playing) {
                offsetUs = age - int64_t(timing->sink_usec);
            } else {
                // Run dry: what was handed over before is heard as the
                // sink's latency passes; the silence since counts that off.
                const pa_usec_t dry =
                    pa_bytes_to_usec(uint64_t(std::max<int64_t>(timing->since_underrun, 0)), &spec);
                offsetUs = std::min<int64_t>(0, int64_t(dry) + age - int64_t(timing->sink_usec));
            }
        }
        const uint64_t offset = pa_usec_to_bytes(pa_usec_t(offsetUs < 0 ? -offsetUs : offsetUs), &spec);
        uint64_t bytes = offsetUs >= 0 ? read + offset : (offset < read ? read - offset : 0);
        bytes = std::min(bytes - bytes % FrameBytes(), written);
        heard = std::max(heard, bytes);
        clock->Publish(heard, written, running);
        return heard;
    }

    void StartTimer()
    {
        if (timer || paused || failed || !Ready())
            return;
        timer = connection->Api()->time_new(connection->Api(), nullptr, &State::OnTimer, this);
        Rearm();
    }
    void StopTimer()
    {
        if (timer)
            connection->Api()->time_free(timer);
        timer = nullptr;
    }
    void Rearm()
    {
        struct timeval next;
        pa_timeval_add(pa_gettimeofday(&next), kTimingStepUs);
        connection->Api()->time_restart(timer, &next);
    }

    static void OnTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        State& state = *static_cast<State*>(self);
        state.Rearm();
        if (!state.Ready())
            return;
        // One report asked for at a time: a server slow to answer is not
        // asked again and again.
        if (!state.asked.Waiting())
            state.asked.Add(pa_stream_update_timing_info(state.stream, &State::OnTiming, self));
        // The server asks again only once its queue runs low: what it plays
        // meanwhile is made up here, so that it holds its full time throughout.
        state.Fill();
        state.progress(state.Heard());
    }
    static void OnTiming(pa_stream*, int success, void* self)
    {
        State& state = *static_cast<State*>(self);
        if (success && !state.failed && !state.closed)
            state.progress(state.Heard());
        state.connection->Signal();
    }
};

PlayStream::PlayStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

PlayStream::~PlayStream() = default;

std::unique_ptr<PlayStream> PlayStream::Open(uint32_t rate, uint16_t channels, uint16_t bitsPerSample, Pull pull,
                                             Progress progress, Gone gone, std::string& reason)
{
    auto state = std::make_unique<State>();
    State& s = *state;
    s.spec.format = bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    s.spec.rate = rate;
    s.spec.channels = static_cast<uint8_t>(channels);
    if ((bitsPerSample != 8 && bitsPerSample != 16) || !pa_sample_spec_valid(&s.spec)) {
        reason = "the sound server cannot play that format";
        return nullptr;
    }
    s.pull = std::move(pull);
    s.progress = std::move(progress);
    s.goneCallback = std::move(gone);
    s.clock = std::make_unique<HeardClock>(uint32_t(pa_bytes_per_second(&s.spec)), uint32_t(s.FrameBytes()));
    s.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s.wakeFd < 0) {
        reason = "the sound server's stream could not be set up";
        return nullptr;
    }
    s.connection = Connection::Get(&reason);
    if (!s.connection)
        return nullptr;
    Connection::Locked lock(*s.connection);
    s.wake = s.connection->Api()->io_new(s.connection->Api(), s.wakeFd, PA_IO_EVENT_INPUT, &State::OnWake, &s);
    if (!s.Connect()) {
        reason = ContextError(s.connection->Context());
        return nullptr;
    }
    s.connection->WaitLocked([&] {
        const pa_stream_state_t st = pa_stream_get_state(s.stream);
        return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
    });
    if (!s.Ready()) {
        reason = pa_stream_get_state(s.stream) == PA_STREAM_CREATING ? "the sound server does not answer"
                 : s.connection->Ready()                             ? ContextError(s.connection->Context())
                                                                     : s.connection->LastError();
        return nullptr;
    }
    // A failure while it opened was told to nobody yet.
    s.failed = false;
    return std::unique_ptr<PlayStream>(new PlayStream(std::move(state)));
}

void PlayStream::Kick()
{
    // Only a wake: the loop's thread fills the stream itself, so that it
    // never waits for this thread's lock (see heard_clock.h).
    const uint64_t one = 1;
    if (write(state_->wakeFd, &one, sizeof one) < 0) {
        // The count is full: the loop's thread has been woken already.
    }
}

bool PlayStream::Pause(bool paused)
{
    State& s = *state_;
    Connection::Locked lock(*s.connection);
    s.paused = paused;
    bool done = !s.failed;
    if (s.Ready()) {
        struct Corked {
            State* state;
            bool success = false;
        } corked{&s};
        done = s.connection->WaitForOperation(pa_stream_cork(
                   s.stream, paused ? 1 : 0,
                   [](pa_stream*, int success, void* self) {
                       auto& c = *static_cast<Corked*>(self);
                       c.success = success != 0;
                       c.state->connection->Signal();
                   },
                   &corked)) &&
               corked.success;
        // The read index once the server has taken back what it had not
        // played yet: where the sound stopped.
        if (done && paused)
            s.connection->WaitForOperation(pa_stream_update_timing_info(s.stream, &State::OnTiming, &s));
    }
    if (paused) {
        s.StopTimer();
    } else {
        s.Fill();
        s.StartTimer();
    }
    return done && !s.failed;
}

void PlayStream::Restart(const std::function<void()>& whileLocked)
{
    State& s = *state_;
    Connection::Locked lock(*s.connection);
    whileLocked();
    s.StopTimer();
    s.DropStream();
    s.written = 0;
    s.heard = 0;
    s.running = false;
    s.clock->Publish(0, 0, false, true);
}

void PlayStream::Close()
{
    State& s = *state_;
    Connection::Locked lock(*s.connection);
    s.closed = true;
    s.running = false;
    s.clock->Publish(s.heard, s.written, false);
    s.StopTimer();
    s.DropStream();
}

uint64_t PlayStream::HeardBytes()
{
    return state_->clock->Now();
}

}  // namespace platform::soundserver
