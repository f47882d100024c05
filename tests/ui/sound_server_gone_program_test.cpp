// The program itself on the display while its private sound server is
// killed, as a desktop's server crashes or is restarted under it: the
// window answers throughout and says that the sound went away; the song
// stays where it was heard and Play goes on from there once the server is
// back; a take ends where the server went and what was sung is offered.
#include "platform/audio/sdl_output.h"
#include "tests/support/mp3_maker.h"
#include "tests/support/sound_server.h"
#include "tests/support/tone_bursts.h"
#include "tests/ui/running_program.h"
#include "ui_test_env.h"

using namespace testsupport;
using platform::Point;
using uitest::RunningProgram;

namespace {

constexpr double kRate = 44100;
constexpr double kVoiceHz = 900;
constexpr Point kPlayPause{54, 131};

using Kind = PrivateSoundServer::Kind;

// A server of each kind the desktops run, and a song of each kind.
struct Trial {
    Kind server;
    const char* song;
};

class ProgramServerGoneUnderServer : public testing::Test {
protected:
    explicit ProgramServerGoneUnderServer(Kind kind = Kind::PulseAudio) : server(kind) {}

    void SetUp() override
    {
        KVO_REQUIRE_DISPLAY();
        if (!platform::audio::SdlHasAudioDriver("pulseaudio"))
            GTEST_SKIP() << "this SDL has no 'pulseaudio' audio driver";
        if (!HaveTool("mpg123") || !HaveTool("parec"))
            GTEST_SKIP() << "mpg123 or parec missing";
        if (!server.Start({{"mic", "Pipe Microphone"}}, "mic"))
            GTEST_SKIP() << server.Why();
        for (const std::string& entry : server.ClientEnv())
            program.AddEnv(entry);
        program.AddEnv("SDL_AUDIODRIVER=pulseaudio");
    }

    // The program's next message after `said` of its output: its text, the
    // box put away as a user does. Empty when none came.
    std::string Message(size_t said)
    {
        if (!program.WaitUntil([&] { return program.Said().find("message box:", said) != std::string::npos; },
                               uitest::kWaitMs))
            return {};
        const std::string text = program.Said().substr(program.Said().find("message box:", said));
        // The box, not one of the skinned windows of the same title (the
        // progress window may still be there while it goes).
        std::optional<unsigned long> box;
        program.WaitUntil(
            [&] {
                std::vector<unsigned long> others;
                for (platform::Size size : {RunningProgram::kProgress, RunningProgram::kAfterTake})
                    if (const auto window = program.FindWindow(size))
                        others.push_back(window->id);
                box = program.WaitForNewWindow(others, 0, std::string("KVO Studio"));
                return box.has_value();
            },
            uitest::kWaitMs);
        if (!box || !RunningProgram::TypeInto(*box, {"Return"}) || !program.WaitForWindowGone(*box, uitest::kWaitMs))
            return {};
        return text;
    }
    bool WaitForSound(const PrivateSoundServer::Recording& heard, double seconds)
    {
        return program.WaitUntil([&] { return SoundFrames(heard.Samples()) >= size_t(seconds * kRate); }, 60000);
    }

    PrivateSoundServer server;
    RunningProgram program;
};

class ProgramSongServerGoneUnderServer : public ProgramServerGoneUnderServer,
                                         public testing::WithParamInterface<Trial> {
protected:
    ProgramSongServerGoneUnderServer() : ProgramServerGoneUnderServer(GetParam().server) {}
};

class ProgramTakeServerGoneUnderServer : public ProgramServerGoneUnderServer,
                                         public testing::WithParamInterface<Kind> {
protected:
    ProgramTakeServerGoneUnderServer() : ProgramServerGoneUnderServer(GetParam()) {}
};

std::string Named(Kind kind)
{
    return kind == Kind::PulseAudio ? "PulseAudio" : "PipeWire";
}

void PrintTo(const Trial& trial, std::ostream* out)
{
    *out << Named(trial.server) << ", " << trial.song;
}

}  // namespace

namespace testsupport {

void PrintTo(PrivateSoundServer::Kind kind, std::ostream* out)
{
    *out << Named(kind);
}

}  // namespace testsupport

namespace {

}  // namespace

TEST_P(ProgramSongServerGoneUnderServer, TheSongStopsWhereItWasHeardAndGoesOnFromThereOnceTheServerIsBack)
{
    // A burst each second: the song is stopped between two, so that where
    // it goes on is told by the first burst heard after it.
    constexpr double kSong = 20.0;
    std::vector<double> bursts;
    for (double at = 1.0; at < kSong - 1; at += 1.0)
        bursts.push_back(at);
    const Pcm pcm = BurstTrain(kSong, bursts, 0.1);
    const std::vector<uint8_t> mp3 = MakeMp3(pcm);
    const BurstSong song = ReadBurstSong(mp3);
    const std::string kind = GetParam().song;
    const std::string path = program.Scratch("gone." + kind);
    WriteFile(path, kind == "kvo" ? SongKvo(pcm, {"Gone", "Singer", u"", "", {}}) : mp3);

    const auto before = server.Record(PrivateSoundServer::kSpeakersMonitor);
    ASSERT_TRUE(before);
    ASSERT_TRUE(program.Start({"/play", path})) << program.Said();
    ASSERT_TRUE(WaitForSound(*before, 2.4));
    const size_t said = program.Said().size();
    server.Kill();
    // Where the listener was: the song played from its start without a gap.
    const double stopped = song.sounds + double(SoundFrames(before->Samples())) / kRate;

    // The window answers and says what happened, naming the sound server.
    ASSERT_TRUE(program.Sync());
    const std::string told = Message(said);
    EXPECT_NE(told.find("the sound server went away"), std::string::npos) << program.Said().substr(said);
    ASSERT_TRUE(program.Sync());

    ASSERT_TRUE(server.Restart()) << server.Why();
    const auto after = server.Record(PrivateSoundServer::kSpeakersMonitor);
    ASSERT_TRUE(after);
    // The speakers' silence is heard: the recording has begun.
    ASSERT_TRUE(program.WaitUntil([&] { return !after->Samples().empty(); }, uitest::kWaitMs));
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.ClickMain(kPlayPause.x, kPlayPause.y));
    ASSERT_TRUE(program.WaitUntil([&] { return SoundFrames(after->Samples()) > 0; }, uitest::kWaitMs))
        << "no sound after Play: " << program.Said().substr(said);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    EXPECT_LT(waited, 2.0) << "Play took this long to sound again";
    ASSERT_TRUE(WaitForSound(*after, 1.5));
    const double began = WhereItBegan(after->Samples(), song, stopped);
    std::printf("%s, %s: stopped at %.3f s, went on at %.3f s, %.2f s after Play\n", Named(GetParam().server).c_str(),
                kind.c_str(), stopped, began, waited);
    EXPECT_NEAR(began, stopped, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Servers, ProgramSongServerGoneUnderServer,
                         testing::Values(Trial{Kind::PulseAudio, "kvo"}, Trial{Kind::PulseAudio, "mp3"},
                                         Trial{Kind::PipeWire, "kvo"}),
                         [](const testing::TestParamInfo<Trial>& info) {
                             return Named(info.param.server) + "_" + info.param.song;
                         });

TEST_P(ProgramTakeServerGoneUnderServer, ATakeEndsWhereTheServerWentAndWhatWasSungIsOffered)
{
    program.WriteConfig("[GENERAL]\ninput_device=Pipe Microphone\n");
    server.Feed("mic", MakeTone(44100, 2, 1.0, kVoiceHz, 0.3).samples);
    const auto heard = server.Record(PrivateSoundServer::kSpeakersMonitor);
    ASSERT_TRUE(heard);
    const std::string song = program.Scratch("take.kvo");
    WriteFile(song, SongKvo(MakeTone(44100, 2, 10.0, 300, 0.1), {"Take", "Singer", u"", "", {}}));
    ASSERT_TRUE(program.Start({"/open", song})) << program.Said();
    const size_t said = program.Said().size();
    ASSERT_TRUE(program.Record());
    ASSERT_TRUE(WaitForSound(*heard, 2.0)) << program.Said().substr(said);
    server.Kill();
    // The song as far as it was heard: the take holds the voice until then.
    const double went = double(SoundFrames(heard->Samples())) / kRate;

    const std::string told = Message(said);
    EXPECT_NE(told.find("The sound server went away"), std::string::npos) << program.Said().substr(said);
    ASSERT_TRUE(program.WaitForWindow(RunningProgram::kAfterTake, 120000)) << program.Said().substr(said);
    const std::vector<int16_t> take = DecodeWithMpg123(program.DataFile("Cache.mp3"));
    const double seconds = double(take.size()) / 2 / kRate;
    std::printf("the song was heard for %.3f s, the take holds %.3f s\n", went, seconds);
    EXPECT_NEAR(seconds, went, 0.3) << "the take does not end where the server went";
    EXPECT_GT(ToneLevel(take, 0, kVoiceHz, 0.5, 1.5), 100.0) << "what was sung is not in the take";
    ASSERT_TRUE(program.Sync());
}

INSTANTIATE_TEST_SUITE_P(Servers, ProgramTakeServerGoneUnderServer, testing::Values(Kind::PulseAudio, Kind::PipeWire),
                         [](const testing::TestParamInfo<Kind>& info) { return Named(info.param); });
