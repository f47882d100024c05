// A playback stream on a private server, dropped while the server may be
// answering its questions: nothing of it is touched once it is gone.
#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/soundserver/play_stream.h"
#include "tests/support/sound_server.h"
#include "tests/support/wait_until.h"

namespace {

namespace ss = platform::soundserver;

}  // namespace

TEST(PlayStreamUnderServer, AStreamDroppedWhileItsTimingIsAskedForLeavesNothingBehind)
{
    testsupport::PrivateSoundServer server;
    if (!server.Start({}))
        GTEST_SKIP() << server.Why();
    server.UseInThisProcess();
    // While a stream plays the server is asked where the listener is every
    // few milliseconds; each stream is dropped just after one such report,
    // often with the next question still on its way.
    for (int round = 0; round < 30; ++round) {
        std::atomic<int> reports{0};
        std::string reason;
        std::unique_ptr<ss::PlayStream> stream = ss::PlayStream::Open(
            44100, 2, 16,
            [](uint8_t* out, size_t max) {
                std::memset(out, 0, max);
                return max;
            },
            [&](uint64_t) { ++reports; }, [](const std::string&) {}, reason);
        ASSERT_TRUE(stream) << reason;
        ASSERT_TRUE(testsupport::WaitUntil([&] { return reports >= 3 + round % 4; }, 10000, 1));
        stream.reset();
    }
}
