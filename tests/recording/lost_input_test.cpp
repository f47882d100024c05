// Input the capture lost because no buffer was ready for it (the writing
// thread was held up): the take keeps every later stretch where it was
// sung, holds silence where the input was lost, and says where that was.
// The scripted microphone runs at a multiple of real time here, as a sound
// card does, and the device's notice thread is held inside one notice
// until the microphone has run on past the buffers still queued.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "kvostudio/include/convert/waveparse.h"
#include "kvostudio/recordingmix.h"
#include "kvostudio/settings.h"
#include "kvostudio/waveinrecorder.h"
#include "tests/recording/recording_fixture.h"
#include "tests/support/temp_files.h"
#include "tests/support/wait_until.h"

using namespace rectest;

namespace {

constexpr size_t kSecond = 176400;

// Noise with no zero sample pair, so that a lost stretch stands out as
// zeros.
std::vector<uint8_t> Noise(size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    uint32_t x = 12345;
    for (size_t i = 0; i < bytes; i += 2) {
        x = x * 1664525u + 1013904223u;
        const uint16_t sample = uint16_t((x >> 16) | 1);
        v[i] = uint8_t(sample);
        if (i + 1 < bytes)
            v[i + 1] = uint8_t(sample >> 8);
    }
    return v;
}

class LostInput : public RecordingTest {
protected:
    // A microphone at four times real time, whose device holds its notice
    // thread in the first notice once `stallFrom` bytes were fed, until it
    // has fed 3.5 s more: the buffers still queued (three seconds at the
    // most) fill up meanwhile, and at least half a second after them is
    // lost.
    void Install(std::vector<uint8_t> bytes, size_t stallFrom)
    {
        platform::SimCaptureScript script;
        script.bytes = std::move(bytes);
        script.chunkSizes = {4410};
        script.realTimeFactor = 4;
        microphone = std::make_shared<platform::SimCaptureBackend>(script);
        platform::InstallCaptureBackend(microphone);
        microphone->SetDataNoticeHook([this, stallFrom](const platform::CaptureBuffer&) {
            const size_t fed = microphone->FedBytes();
            if (!armed || stalled || fed < stallFrom)
                return;
            stalled = true;
            testsupport::WaitUntil([&] { return microphone->FedBytes() >= fed + 3 * kSecond + kSecond / 2; }, 30000);
        });
    }

    std::atomic<bool> armed{true};
    std::atomic<bool> stalled{false};
};

}  // namespace

TEST_F(LostInput, TheFileHoldsSilenceWhereTheInputWasLostAndEverythingElseInPlace)
{
    const std::vector<uint8_t> sung = Noise(8 * kSecond);
    Install(sung, 2 * kSecond);
    const std::string path = data.File("Cache");
    WaveInRecorder recorder;
    recorder.SetPath(path.c_str());
    ASSERT_EQ(recorder.Start(), 1);
    ASSERT_TRUE(microphone->WaitUntilFed(30000));
    ASSERT_EQ(recorder.Stop(), 1);
    ASSERT_TRUE(stalled);

    CWaveParse wave;
    ASSERT_EQ(wave.Load(path.c_str()), 1);
    const std::vector<uint8_t>& file = wave.data;
    ASSERT_EQ(file.size(), sung.size()) << "the file is as long as what the input gave";
    // Where the file first differs from what was sung: the input was lost
    // from there, once the queued buffers (whole seconds) were full.
    size_t lostAt = 0;
    while (lostAt < file.size() && file[lostAt] == sung[lostAt])
        ++lostAt;
    ASSERT_LT(lostAt, file.size()) << "nothing was lost";
    EXPECT_EQ(lostAt % kSecond, 0u);
    size_t lostEnd = lostAt;
    while (lostEnd < file.size() && file[lostEnd] == 0)
        ++lostEnd;   // every sample sung is odd
    EXPECT_GE(lostEnd - lostAt, kSecond / 2) << "the stretch lost while the notice was held";
    EXPECT_TRUE(std::equal(file.begin() + std::ptrdiff_t(lostEnd), file.end(), sung.begin() + std::ptrdiff_t(lostEnd)))
        << "what came after the lost stretch is not where it was sung";
    // Told as it is in the file, once.
    const std::vector<platform::CaptureGap> lost = recorder.PopLostInput();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].at, lostAt);
    EXPECT_EQ(lostAt + lost[0].bytes, lostEnd);
    EXPECT_TRUE(recorder.PopLostInput().empty());
    EXPECT_EQ(recorder.InputName(), "Scripted microphone");
}

TEST_F(LostInput, TheVoiceBeforeAndAfterTheGapStaysInPlaceAndTheGapIsTold)
{
    constexpr double kSong = 10.0;
    const std::vector<double> bursts = {1.0, 8.5};
    const std::string song = data.File("song.kvo");
    WriteSong(song, testsupport::MakeSilence(kRate, 2, kSong));
    armed = false;   // not in the warm-up before the first take
    Install(PcmBytes(testsupport::BurstTrain(kSong, bursts, 0.3, 1500, 300)), 2 * kSecond);
    SetConfig(config::kVoiceShift, 0);

    CRecordingImpl engine;
    engine.SetFinishPause(std::chrono::milliseconds(0));
    engine.SetSongPath(song.c_str());
    ASSERT_EQ(engine.StartRecording(&owner, 128, 0), 1) << engine.GetFailureText();
    armed = true;
    engine.SetStartOffset(0);
    ASSERT_TRUE(microphone->WaitUntilFed(30000));
    engine.SetStopPosition(float(kSong));
    ASSERT_EQ(engine.StopRecording(), 1);
    ASSERT_EQ(owner.WaitForCommand(), ID_CMD_RECORDING_DONE) << engine.GetFailureText();
    ASSERT_TRUE(stalled);

    CWaveParse mix;
    ASSERT_EQ(mix.Load(Work(recfile::kMixCache).c_str()), 1);
    std::vector<int16_t> samples(mix.data.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint16_t(mix.data[2 * i] | mix.data[2 * i + 1] << 8));
    const std::vector<double> heard = testsupport::BurstStarts(samples, 0);
    ASSERT_EQ(heard.size(), bursts.size());
    for (size_t i = 0; i < bursts.size(); ++i)
        EXPECT_NEAR(heard[i], bursts[i], 0.010) << "burst " << i;

    // Told with where in the song it was: where the capture holds the
    // silence kept in place of what was lost (whole seconds in, where the
    // queued buffers ran full).
    CWaveParse capture;
    ASSERT_EQ(capture.Load(Work(recfile::kCache).c_str()), 1);
    size_t silent = 0, at = 0;
    for (size_t frame = 0; frame < capture.data.size() / 4 && silent < 64; ++frame) {
        const auto first = capture.data.begin() + std::ptrdiff_t(4 * frame);
        const bool zero = std::all_of(first, first + 4, [](uint8_t b) { return b == 0; });
        silent = zero ? silent + 1 : 0;
        at = frame + 1 - silent;
    }
    ASSERT_EQ(silent, 64u) << "no silence kept in place of the lost input";
    char where[64];
    std::snprintf(where, sizeof where, "%.1f seconds into the song", double(at) / kRate);
    const std::string told = engine.PopTakeWarning();
    EXPECT_NE(told.find("\"Scripted microphone\" lost"), std::string::npos) << told;
    EXPECT_NE(told.find(where), std::string::npos) << told;
    EXPECT_EQ(at % kRate, 0u);
    // Once: a re-mix of the take says nothing of it again.
    ASSERT_EQ(engine.Remix(), 1);
    ASSERT_EQ(owner.WaitForCommand(1), ID_CMD_RECORDING_DONE) << engine.GetFailureText();
    EXPECT_EQ(engine.PopTakeWarning(), "");
}
