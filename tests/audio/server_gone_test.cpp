// The sound services against a private sound server that is killed and
// started again, as a desktop's server crashes or is restarted: an output
// gives back what it held and takes nothing more, so that no player waits
// for it; a capture says that it was the server that went; a watch on the
// sources hears the server go and come back and follows it; and a device
// opened once the server is back plays again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/capture/capture_device.h"
#include "platform/soundserver/sound_server.h"
#include "tests/support/pcm_maker.h"
#include "tests/support/sound_server.h"
#include "tests/support/wait_until.h"

using testsupport::WaitUntil;
namespace audio = platform::audio;

namespace {

constexpr int kLimitMs = 10000;

class SoundServerGoneUnderServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.Start({{"mic", "Pipe Microphone"}}, "mic"))
            GTEST_SKIP() << server.Why();
        server.UseInThisProcess();
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        savedDriver = driver ? driver : "";
        unsetenv("SDL_AUDIODRIVER");
        audio::UseDefaultOutput();
        platform::InstallCaptureBackend(nullptr);
    }
    void TearDown() override
    {
        if (!savedDriver.empty())
            setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    }

    testsupport::PrivateSoundServer server;
    std::string savedDriver;
};

// What an output hands back, in order.
struct Handed {
    std::mutex mutex;
    std::vector<uintptr_t> done;
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done.size();
    }
};

audio::OutputFormat CdFormat()
{
    audio::OutputFormat format;
    format.channels = 2;
    format.sampleRate = 44100;
    format.bitsPerSample = 16;
    format.blockAlign = 4;
    format.avgBytesPerSec = 176400;
    return format;
}

int OpenOutput(Handed& handed, std::unique_ptr<audio::OutputDevice>& device)
{
    return audio::OpenOutput(
        audio::kDefaultOutputDevice, CdFormat(),
        [&handed](audio::OutputMessage message, uintptr_t cookie) {
            if (message != audio::OutputMessage::Done)
                return;
            std::lock_guard<std::mutex> lock(handed.mutex);
            handed.done.push_back(cookie);
        },
        &device);
}

struct CaptureNotices {
    std::atomic<bool> gone{false};
    static void Callback(void* instance, uint32_t notice, platform::CaptureBuffer*)
    {
        if (notice == platform::kCaptureGone)
            static_cast<CaptureNotices*>(instance)->gone = true;
    }
};

}  // namespace

TEST_F(SoundServerGoneUnderServer, AnOutputGivesBackWhatItHeldAndTakesNoMoreUntilTheServerIsBack)
{
    // A second of a tone, in five buffers.
    const std::vector<int16_t> tone = testsupport::MakeTone(44100, 2, 1.0, 440, 0.3).samples;
    Handed handed;
    std::unique_ptr<audio::OutputDevice> device;
    ASSERT_EQ(OpenOutput(handed, device), audio::kOutputOk) << audio::LastOutputOpenError();
    const uint32_t part = uint32_t(tone.size() * 2 / 5);
    for (uintptr_t i = 0; i < 5; ++i)
        ASSERT_EQ(device->Write(reinterpret_cast<const char*>(tone.data()) + i * part, part, i), audio::kOutputOk);
    ASSERT_TRUE(WaitUntil([&] { return device->PositionBytes() >= 176400 / 5; }, kLimitMs)) << "nothing was heard";

    server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return device->Lost(); }, kLimitMs)) << "the output did not notice";
    // Every buffer is back, in order, so that a writer waiting for one goes on.
    ASSERT_TRUE(WaitUntil([&] { return handed.Count() == 5; }, kLimitMs)) << handed.Count();
    EXPECT_EQ(handed.done, (std::vector<uintptr_t>{0, 1, 2, 3, 4}));
    EXPECT_NE(device->LostReason().find("the sound server went away"), std::string::npos) << device->LostReason();
    // Where the sound stopped stays, and nothing more is taken.
    const uint64_t heard = device->PositionBytes();
    EXPECT_GE(heard, 176400u / 5);
    EXPECT_LT(heard, 176400u);
    EXPECT_EQ(device->Write(reinterpret_cast<const char*>(tone.data()), part, 9), audio::kOutputNoDriver);
    EXPECT_EQ(device->Pause(), audio::kOutputOk);
    EXPECT_EQ(device->Restart(), audio::kOutputNoDriver);
    EXPECT_EQ(device->PositionBytes(), heard);
    EXPECT_EQ(device->Reset(), audio::kOutputOk);
    EXPECT_EQ(device->Close(), audio::kOutputOk);
    device.reset();

    // Once the server is back, a new output plays again.
    ASSERT_TRUE(server.Restart()) << server.Why();
    Handed again;
    ASSERT_EQ(OpenOutput(again, device), audio::kOutputOk) << audio::LastOutputOpenError();
    ASSERT_EQ(device->Write(reinterpret_cast<const char*>(tone.data()), part, 7), audio::kOutputOk);
    EXPECT_TRUE(WaitUntil([&] { return again.Count() == 1; }, kLimitMs)) << "the new output did not play";
    EXPECT_FALSE(device->Lost());
    EXPECT_EQ(device->Close(), audio::kOutputOk);
}

TEST_F(SoundServerGoneUnderServer, ACaptureTellsWhetherTheServerOrOnlyItsSourceWent)
{
    const auto open = [](CaptureNotices& notices, std::unique_ptr<platform::CaptureDevice>& device,
                         platform::CaptureBuffer& buffer, std::vector<uint8_t>& memory) {
        memory.assign(176400, 0);
        buffer.data = memory.data();
        buffer.length = uint32_t(memory.size());
        return platform::OpenCaptureDevice(std::string("Pipe Microphone"), platform::CaptureFormat{},
                                           &CaptureNotices::Callback, &notices, device) == platform::CaptureResult::Ok &&
               device->AddBuffer(&buffer) == platform::CaptureResult::Ok &&
               device->Start() == platform::CaptureResult::Ok;
    };
    std::vector<uint8_t> memory;
    platform::CaptureBuffer buffer;

    // The microphone unplugged: the server stays.
    CaptureNotices unplugged;
    std::unique_ptr<platform::CaptureDevice> device;
    ASSERT_TRUE(open(unplugged, device, buffer, memory));
    ASSERT_TRUE(server.RemoveSource("mic"));
    ASSERT_TRUE(WaitUntil([&] { return unplugged.gone.load(); }, kLimitMs));
    EXPECT_FALSE(device->ServerGone());
    device->Close();
    device.reset();

    // The whole server killed.
    ASSERT_TRUE(server.Restart()) << server.Why();
    CaptureNotices killed;
    ASSERT_TRUE(open(killed, device, buffer, memory));
    server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return killed.gone.load(); }, kLimitMs));
    EXPECT_TRUE(device->ServerGone());
    device->Close();
}

TEST_F(SoundServerGoneUnderServer, AWatchOnTheSourcesHearsTheServerGoAndFollowsItWhenItComesBack)
{
    std::atomic<int> changes{0};
    const auto watch = platform::soundserver::WatchSources([&] { ++changes; });
    ASSERT_TRUE(watch);
    int seen = changes.load();

    server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return changes.load() > seen; }, kLimitMs)) << "the server's going was not told";
    seen = changes.load();
    ASSERT_TRUE(server.Restart()) << server.Why();
    ASSERT_TRUE(WaitUntil([&] { return changes.load() > seen; }, kLimitMs)) << "the server's coming back was not told";

    // The server's own events come again: a change made elsewhere is told.
    seen = changes.load();
    ASSERT_TRUE(server.Pactl({"set-source-mute", "mic", "1"}));
    EXPECT_TRUE(WaitUntil([&] { return changes.load() > seen; }, kLimitMs))
        << "no change was told after the server came back";
}
