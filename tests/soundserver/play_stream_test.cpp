// A playback stream on a private server, dropped while the server's answer
// to one of its questions waits to be read: nothing of it is touched once
// it is gone.
#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/soundserver/connection.h"
#include "platform/soundserver/play_stream.h"
#include "tests/support/sound_server.h"
#include "tests/support/wait_until.h"

namespace {

namespace ss = platform::soundserver;

}  // namespace

TEST(PlayStreamUnderServer, AStreamDroppedWhileAnAnswerToItIsOnItsWayLeavesNothingBehind)
{
    testsupport::PrivateSoundServer server;
    if (!server.Start({}))
        GTEST_SKIP() << server.Why();
    server.UseInThisProcess();
    const std::shared_ptr<ss::Connection> connection = ss::Connection::Get();
    ASSERT_TRUE(connection);
    // A playing stream asks the server where the listener is every few
    // milliseconds (and reports on asking and on the answer). Each stream
    // is dropped while the connection is held, once the server has served
    // another client, and so most likely the stream's last question too:
    // its answer is read only after the stream is gone.
    for (int round = 0; round < 20; ++round) {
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
        ASSERT_TRUE(testsupport::WaitUntil([&] { return reports >= 2 + round % 3; }, 10000, 1));
        ss::Connection::Locked held(*connection);
        ASSERT_TRUE(server.Pactl({"info"}));
        stream.reset();
    }
}
