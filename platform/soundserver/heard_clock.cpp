#include "platform/soundserver/heard_clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform::soundserver {

namespace {

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void HeardClock::Publish(uint64_t heard, uint64_t written, bool running, bool anew)
{
    // A reader that sees any of the new values sees the odd count too (the
    // stores release what came before them), and one that sees the even
    // count at its start sees all of them.
    const uint64_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    heard_.store(heard, std::memory_order_release);
    written_.store(written, std::memory_order_release);
    running_.store(running, std::memory_order_release);
    atUs_.store(NowUs(), std::memory_order_release);
    if (anew)
        generation_.store(generation_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    sequence_.store(sequence + 2, std::memory_order_release);
}

uint64_t HeardClock::Now()
{
    uint64_t heard, written, generation;
    int64_t at;
    bool running;
    for (;;) {
        const uint64_t sequence = sequence_.load(std::memory_order_acquire);
        if (sequence & 1) {
            std::this_thread::yield();
            continue;
        }
        heard = heard_.load(std::memory_order_acquire);
        written = written_.load(std::memory_order_acquire);
        running = running_.load(std::memory_order_acquire);
        at = atUs_.load(std::memory_order_acquire);
        generation = generation_.load(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == sequence)
            break;
    }
    uint64_t now = heard;
    if (running) {
        const uint64_t elapsedUs = uint64_t(std::max<int64_t>(0, NowUs() - at));
        now = heard + elapsedUs * bytesPerSecond_ / 1000000;
        now = std::max(heard, std::min(now - now % frameBytes_, written));
    }
    now &= kBytesMask;
    const uint64_t mine = generation & 0xFFFF;
    uint64_t told = told_.load(std::memory_order_relaxed);
    for (;;) {
        const uint64_t toldGeneration = told >> kGenerationShift;
        if (toldGeneration == mine && (told & kBytesMask) >= now)
            return told & kBytesMask;
        // A figure of a newer stream was given meanwhile: this one is old.
        if (toldGeneration != mine && ((toldGeneration - mine) & 0xFFFF) < 0x8000)
            return now;
        if (told_.compare_exchange_weak(told, (mine << kGenerationShift) | now, std::memory_order_relaxed))
            return now;
    }
}

}  // namespace platform::soundserver
