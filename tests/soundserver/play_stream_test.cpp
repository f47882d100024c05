// A playback stream on a private server: dropped while the server's answer
// to one of its questions waits to be read, nothing of it is touched once
// it is gone; and the server holds the time the stream may hold, however
// short the server runs its output.
#include <algorithm>
#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/soundserver/connection.h"
#include "platform/soundserver/play_stream.h"
#include "tests/support/sound_server.h"
#include "tests/support/wait_until.h"

namespace {

namespace ss = platform::soundserver;

constexpr uint64_t kBytesPerMs = 44100 * 4 / 1000;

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

// A recorder that wants the output's sound quickly (20 ms, as a level meter
// or a second program listening does) makes the server run its output that
// short, and it then asks the stream only for its own queue's part of the
// stream's time: a little over half. The stream keeps the whole time queued
// all the same, so a hold-up of its thread as long as the server's own part
// is no gap; and never much more, so that what is queued is soon heard.
TEST(PlayStreamUnderServer, TheServerHoldsTheStreamsWholeTimeWhenItsOutputRunsShort)
{
    testsupport::PrivateSoundServer server;
    if (!server.Start({}))
        GTEST_SKIP() << server.Why();
    server.UseInThisProcess();
    const auto monitor = server.Record(testsupport::PrivateSoundServer::kSpeakersMonitor);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !monitor->Samples().empty(); }, 10000, 5));
    std::atomic<uint64_t> written{0};
    std::string reason;
    std::unique_ptr<ss::PlayStream> stream = ss::PlayStream::Open(
        44100, 2, 16,
        [&](uint8_t* out, size_t max) {
            for (size_t i = 0; i + 1 < max; i += 2) {
                out[i] = 0x00;
                out[i + 1] = 0x10;
            }
            written += max;
            return max;
        },
        [](uint64_t) {}, [](const std::string&) {}, reason);
    ASSERT_TRUE(stream) << reason;
    // The heard figure read first: sound written meanwhile only adds.
    const auto queuedMs = [&] {
        const uint64_t heard = stream->HeardBytes();
        const uint64_t out = written.load();
        return (out - std::min(out, heard)) / kBytesPerMs;
    };
    // The server's own queue part alone is some 145 ms, 165 with the output.
    uint64_t most = 0;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            most = std::max(most, queuedMs());
            return stream->HeardBytes() > 500 * kBytesPerMs && most >= 220;
        },
        10000, 1))
        << "at most " << most << " ms queued";
    // Watched on while another half second of sound is heard.
    const uint64_t until = stream->HeardBytes() + 500 * kBytesPerMs;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            most = std::max(most, queuedMs());
            return stream->HeardBytes() >= until;
        },
        10000, 1))
        << "the stream stopped being heard";
    EXPECT_LT(most, 400u);
}
