// The heard figure a playback stream publishes for other threads: it runs
// on while the sound does, never past what was written, never back within
// one stream, from 0 again for a new one, and readers on other threads
// never see a figure torn between two publications.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/soundserver/heard_clock.h"
#include "tests/support/wait_until.h"

using platform::soundserver::HeardClock;

namespace {

constexpr uint32_t kBytesPerSecond = 176400;
constexpr uint32_t kFrame = 4;

}  // namespace

TEST(HeardClock, StandsWhileStoppedAndRunsOnWithTheSoundUpToWhatWasWritten)
{
    HeardClock clock(kBytesPerSecond, kFrame);
    EXPECT_EQ(clock.Now(), 0u);
    clock.Publish(40000, 100000, false);
    EXPECT_EQ(clock.Now(), 40000u);
    EXPECT_EQ(clock.Now(), 40000u);

    clock.Publish(40000, 60000, true);
    // A tenth of a second of sound takes it to what was written, no further.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return clock.Now() == 60000; }, 10000));
    EXPECT_EQ(clock.Now() % kFrame, 0u);
    EXPECT_EQ(clock.Now(), 60000u);
}

TEST(HeardClock, NeverGoesBackWithinAStreamAndStartsAgainForANewOne)
{
    HeardClock clock(kBytesPerSecond, kFrame);
    clock.Publish(80000, 200000, false);
    EXPECT_EQ(clock.Now(), 80000u);
    // The server's next account is a little behind what was given out.
    clock.Publish(79000, 200000, false);
    EXPECT_EQ(clock.Now(), 80000u);
    clock.Publish(90000, 200000, false);
    EXPECT_EQ(clock.Now(), 90000u);
    // A new stream (after a seek) counts from 0.
    clock.Publish(0, 0, false, true);
    EXPECT_EQ(clock.Now(), 0u);
    clock.Publish(4000, 8000, false);
    EXPECT_EQ(clock.Now(), 4000u);
}

TEST(HeardClock, ReadersOnOtherThreadsSeeWholeFiguresThatNeverGoBack)
{
    HeardClock clock(kBytesPerSecond, kFrame);
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            uint64_t last = 0;
            while (!done.load()) {
                const uint64_t now = clock.Now();
                // Each figure published is heard == written / 2, written a
                // multiple of 8: a torn one would break that.
                if (now < last || now % kFrame != 0)
                    ++faults;
                last = now;
            }
        });
    for (uint64_t written = 8; written < 8 * 200000; written += 8)
        clock.Publish(written / 2, written, false);
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(clock.Now(), 4u * 200000 - 4);
}
