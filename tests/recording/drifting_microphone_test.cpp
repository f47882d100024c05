// A microphone on a clock of its own, as a USB headset has: kvorecord
// takes a five-minute song from a private sound server while a pipe
// source, fed 200 ppm faster (or slower) than real time, echoes each of the
// song's bursts a set time after the speakers played it, a delay the user
// has given the program as the voice shift. Every burst's voice must stay
// where the song has it from the first minute to the last. These take five
// minutes of real time each: they run only in the normal build, and their
// suite's name gives them the label that keeps them out of quick runs.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "kvostudio/folders.h"
#include "kvostudio/settings.h"
#include "platform/soundserver/sound_server.h"
#include "tests/recording/recording_fixture.h"
#include "tests/support/build_kind.h"
#include "tests/support/child_process.h"
#include "tests/support/command_output.h"
#include "tests/support/sound_server.h"

using namespace rectest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kSongSeconds = 300;
constexpr double kFirstBurst = 5, kBurstEvery = 15, kBurstLength = 0.2;
constexpr double kSongHz = 1500, kVoiceHz = 900;
constexpr int kBursts = int((kSongSeconds - kFirstBurst - 1) / kBurstEvery) + 1;

double BurstAt(int i) { return kFirstBurst + kBurstEvery * i; }

// A hum on both sides so that the song always sounds, and its bursts on the
// right only: the voice will have the left to itself.
testsupport::Pcm Song()
{
    std::vector<double> at;
    for (int i = 0; i < kBursts; ++i)
        at.push_back(BurstAt(i));
    testsupport::Pcm song = testsupport::BurstTrain(kSongSeconds, at, kBurstLength, kSongHz, 300);
    const testsupport::Pcm hum = testsupport::MakeTone(kRate, 2, kSongSeconds, 300, 0.05);
    for (size_t i = 0; i < song.samples.size(); i += 2)
        song.samples[i] = hum.samples[i];
    return song;
}

// Listens to the speakers through their monitor and, on the microphone's
// own clock, sings a burst of its own for each of the song's it hears,
// kEchoSeconds after the speakers played it: a microphone whose sound
// comes that late (a wireless headset), which the user has told the
// program through the voice shift. The delay gives the monitor time to
// hear the burst first, however busy the machine.
constexpr double kEchoSeconds = 1.0;

class Echo {
public:
    explicit Echo(double pace) : pace_(pace) {}

    bool Listen(std::string& why)
    {
        monitor_ = platform::soundserver::RecordStream::Open(
            testsupport::PrivateSoundServer::kSpeakersMonitor, kRate, 2, 16,
            [this](const uint8_t* bytes, size_t count) { Heard(bytes, count); }, [](bool) {}, why);
        return monitor_ && monitor_->Run(true);
    }
    void Stop()
    {
        if (monitor_)
            monitor_->Run(false);
    }

    // The microphone's frames [first, first + count), due at `due`.
    void Sing(uint64_t first, size_t count, Clock::time_point due, int16_t* out)
    {
        std::fill(out, out + 2 * count, int16_t(0));
        if (calls_++ % 10 == 0)
            ReadClock();
        std::lock_guard<std::mutex> lock(mutex_);
        const double framesPerSecond = kRate * pace_;
        if (singing_ < 0 && next_ < onsets_.size() && haveClock_) {
            // When the speakers played the burst, and the frame of the
            // microphone that hears it kEchoSeconds later.
            const double played = Played(double(onsets_[next_]));
            const double at = double(first) + (played + kEchoSeconds * 1e9 - Ns(due)) * 1e-9 * framesPerSecond;
            if (at < double(first)) {
                ++next_;   // heard too late to echo: missed
            } else if (at < double(first + count)) {
                sungOnsets_.push_back(onsets_[next_]);
                singing_ = int(next_++);
                singFrom_ = std::llround(at);
            }
        }
        if (singing_ < 0)
            return;
        const int64_t length = std::llround(kBurstLength * framesPerSecond);
        for (size_t i = 0; i < count; ++i) {
            const int64_t k = int64_t(first + i) - singFrom_;
            if (k >= 0 && k < length)
                out[2 * i] = int16_t(std::lround(0.4 * 32767 * std::sin(2 * M_PI * kVoiceHz * double(k) / kRate)));
        }
        if (int64_t(first + count) - singFrom_ >= length) {
            ++sung_;
            singing_ = -1;
        }
    }

    int Sung() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sung_;
    }

    // For the i-th burst echoed, how long the speakers fell silent between
    // the burst and its echo, in seconds. The echo answers kEchoSeconds of
    // real time later, while the program meets the voice with the song
    // frame then heard: a song that stalled meanwhile (a busy machine)
    // meets this one echo sooner, as it would a singer whose reply came a
    // second late, by as much of the song as the stall held back (the
    // server may drop some of the song's sound with the silence, so the
    // silence heard does not tell how much).
    double StalledBeforeEcho(size_t i) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (i >= sungOnsets_.size())
            return 0;
        const int64_t from = sungOnsets_[i], to = from + int64_t(kEchoSeconds * kRate);
        int64_t silent = 0;
        for (const auto& [start, length] : gaps_)
            silent += std::max<int64_t>(0, std::min(to, start + length) - std::max(from, start));
        return double(silent) / kRate;
    }

private:
    static double Ns(Clock::time_point at)
    {
        return double(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
    }

    // When the speakers played monitor frame n, in ns of steady time.
    double Played(double n) const { return n * 1e9 / kRate + start_; }

    // Where the monitor stands at this moment: the frame being played now.
    // The server's account of where the speakers stand errs by a few
    // milliseconds at times, for a second or so: each frame is timed by the
    // middle half of the readings of the last ten seconds. (The speakers
    // keep the server's clock, a little apart from this process's: over
    // ten seconds, by a fraction of a millisecond.)
    void ReadClock()
    {
        uint64_t bytes = 0;
        if (!monitor_ || !monitor_->CapturedBytesNow(bytes))
            return;
        const double now = Ns(Clock::now());
        std::lock_guard<std::mutex> lock(mutex_);
        starts_.push_back(now - double(bytes / 4) * 1e9 / kRate);
        if (starts_.size() % 50 != 1)
            return;
        std::vector<double> recent(starts_.end() - std::ptrdiff_t(std::min<size_t>(starts_.size(), 1000)),
                                   starts_.end());
        std::sort(recent.begin(), recent.end());
        double sum = 0;
        const size_t from = recent.size() / 4, to = recent.size() - recent.size() / 4;
        for (size_t i = from; i < to; ++i)
            sum += recent[i];
        start_ = sum / double(to - from);
        haveClock_ = true;
    }

    void Heard(const uint8_t* bytes, size_t count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i + 4 <= count; i += 4, ++frame_) {
            // The hum on the left never rests: a run of silence there is
            // the speakers running dry.
            const int hum = std::abs(int(int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8))));
            if (hum < kHumFloor) {
                ++humless_;
            } else {
                if (humless_ >= kLeastGap)
                    gaps_.push_back({frame_ - humless_, humless_});
                humless_ = 0;
            }
            const int level = std::abs(int(int16_t(uint16_t(bytes[i + 2] | bytes[i + 3] << 8))));
            quiet_ = level < 4096 ? quiet_ + 1 : 0;
            // Bursts come kBurstEvery apart: a burst the speakers broke
            // up is still one burst.
            armed_ = armed_ || quiet_ >= kRate;
            if (armed_ && level > 8192) {
                armed_ = false;
                onsets_.push_back(frame_);
            }
        }
    }

    const double pace_;
    std::unique_ptr<platform::soundserver::RecordStream> monitor_;
    mutable std::mutex mutex_;
    std::vector<double> starts_;   // when monitor frame 0 was played, by each reading
    double start_ = 0;             // the same, from the latest readings
    bool haveClock_ = false;
    int64_t frame_ = 0;
    int64_t quiet_ = 0;
    bool armed_ = true;
    std::vector<int64_t> onsets_;   // monitor frames where the song's bursts began
    std::vector<int64_t> sungOnsets_;   // those of them echoed
    // The hum's level stays above the floor but for a few frames at each
    // zero crossing; a longer run below it is silence.
    static constexpr int kHumFloor = 100;
    static constexpr int64_t kLeastGap = 22;   // 0.5 ms
    int64_t humless_ = 0;
    std::vector<std::pair<int64_t, int64_t>> gaps_;   // monitor frame, length
    size_t next_ = 0;               // the next of them to echo
    int singing_ = -1;              // the burst being sung
    int64_t singFrom_ = 0;
    int sung_ = 0;
    uint64_t calls_ = 0;   // on the feeding thread only
};

class LongTakeOnAMicrophoneOfItsOwnUnderServer : public RecordingTest {
protected:
    void SetUp() override
    {
        if (testsupport::kSanitizedBuild)
            GTEST_SKIP() << "five minutes of real time: the normal build shows what a sanitized one would";
        if (!testsupport::HaveTool("mpg123"))
            GTEST_SKIP() << "mpg123 is not installed";
        if (!server.Start({{"mic", "Headset Microphone"}}, "mic"))
            GTEST_SKIP() << server.Why();
        server.UseInThisProcess();
        data.Env().Clear("SDL_AUDIODRIVER");
    }

    // Records the song with the microphone's clock `pace` times real time;
    // for each burst, where the voice is against the song in the take, in
    // seconds.
    std::vector<double> Take(double pace)
    {
        const std::string song = data.File("song.kvo");
        WriteSong(song, Song());
        // The user's shift for a microphone that hears the song that late.
        SetConfig(config::kVoiceShift, float(config::kDefaultVoiceShiftMs - kEchoSeconds * 1000));
        Echo echo(pace);
        std::string why;
        if (!echo.Listen(why)) {
            ADD_FAILURE() << "the speakers' monitor: " << why;
            return {};
        }
        server.FeedPaced("mic", pace, [&](uint64_t first, size_t count, Clock::time_point due, int16_t* out) {
            echo.Sing(first, count, due, out);
        });
        const std::string out = data.File("take.mp3");
        testsupport::ChildProcess child;
        EXPECT_TRUE(child.Start({GetProgramFolder() + "kvorecord", song, out}, server.ClientEnv()));
        const auto code = child.Wait(int(kSongSeconds * 1000) + 240000);
        server.StopFeeding();
        echo.Stop();
        EXPECT_EQ(code.value_or(-100), 0) << child.Err();
        EXPECT_EQ(echo.Sung(), kBursts) << "the echo missed bursts";
        const std::vector<int16_t> take = DecodeWithMpg123(out);
        const std::vector<double> songAt = testsupport::BurstStarts(take, 1);
        const std::vector<double> voiceAt = testsupport::BurstStarts(take, 0);
        EXPECT_EQ(int(songAt.size()), kBursts);
        std::vector<double> apart;
        for (size_t i = 0; i < songAt.size(); ++i) {
            double nearest = 1e9;
            for (double v : voiceAt)
                if (std::abs(v - songAt[i]) < std::abs(nearest))
                    nearest = v - songAt[i];
            apart.push_back(nearest);
        }
        std::printf("voice against the song, %+.0f ppm, burst by burst (ms):", (pace - 1) * 1e6);
        for (double a : apart)
            std::printf(" %.1f", a * 1000);
        std::printf("\n");
        // A burst whose echo came after a stall of the song tells nothing
        // of the placement (see StalledBeforeEcho): it is left out (NaN).
        std::printf("the speakers' silence between a burst and its echo (ms):");
        for (size_t i = 0; i < apart.size(); ++i) {
            const double stalled = echo.StalledBeforeEcho(i);
            std::printf(" %.1f", stalled * 1000);
            if (stalled > 0)
                apart[i] = std::nan("");
        }
        std::printf("\n");
        return apart;
    }

    void ExpectInPlace(const std::vector<double>& apart)
    {
        ASSERT_EQ(int(apart.size()), kBursts);
        int judged = 0;
        for (size_t i = 0; i < apart.size(); ++i) {
            if (std::isnan(apart[i]))
                continue;
            ++judged;
            EXPECT_NEAR(apart[i], 0.0, 0.005) << "the burst at " << BurstAt(int(i)) << " s";
        }
        // Stalls are rare even on a busy machine: the first minute to the
        // last is still judged.
        EXPECT_GE(judged, kBursts - 4) << "the song stalled between too many bursts and their echoes";
    }

    testsupport::PrivateSoundServer server;
};

}  // namespace

TEST_F(LongTakeOnAMicrophoneOfItsOwnUnderServer, AClock200PpmFastKeepsTheVoiceWhereItWasSung)
{
    ExpectInPlace(Take(1.0002));
}

TEST_F(LongTakeOnAMicrophoneOfItsOwnUnderServer, AClock200PpmSlowKeepsTheVoiceWhereItWasSung)
{
    ExpectInPlace(Take(0.9998));
}
