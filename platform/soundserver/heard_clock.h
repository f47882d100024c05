#pragma once
// How far the listener has heard a playback stream, as the stream's loop
// thread last worked it out from the server's timing, readable from any
// thread without a lock. The loop's thread answers the server's requests
// for sound: it must never wait for a reader that a busy machine put aside
// while that reader held a lock.
#include <atomic>
#include <cstdint>

namespace platform::soundserver {

class HeardClock {
public:
    HeardClock(uint32_t bytesPerSecond, uint32_t frameBytes)
        : bytesPerSecond_(bytesPerSecond), frameBytes_(frameBytes ? frameBytes : 1)
    {
    }

    // One writer at a time (the loop's thread, or a thread holding the
    // loop's lock). `running`: the sound goes on from there at its rate.
    // `anew`: a new stream, which counts from 0 again.
    void Publish(uint64_t heard, uint64_t written, bool running, bool anew = false);
    // Heard now: the last figure and, while the sound ran on, the time
    // since at the stream's rate, never past what had been written, and
    // never less than a figure given before for the same stream.
    uint64_t Now();

private:
    static constexpr int kGenerationShift = 48;
    static constexpr uint64_t kBytesMask = (uint64_t(1) << kGenerationShift) - 1;

    const uint32_t bytesPerSecond_;
    const uint32_t frameBytes_;
    // A sequence lock: odd while a figure is being written.
    std::atomic<uint64_t> sequence_{0};
    std::atomic<uint64_t> heard_{0};
    std::atomic<uint64_t> written_{0};
    std::atomic<int64_t> atUs_{0};
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> generation_{0};
    // The most given out so far: the generation above the bytes.
    std::atomic<uint64_t> told_{0};
};

}  // namespace platform::soundserver
