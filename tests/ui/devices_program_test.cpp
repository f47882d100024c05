// The program's choice of sound input on a desktop where microphones come
// and go, against a private sound server (a null sink as the speakers, pipe
// sources as microphones, a source made from the speakers' monitor): the
// preferences list the sources the server has, and follow them while they
// are open; a take from another device than the chosen one is told before
// it and never records the speakers for a voice; a muted microphone is
// told before the song starts, and the window shows it apart from a gone
// one.
#include <chrono>

#include "platform/audio/sdl_output.h"
#include "platform/draw/bitmap.h"
#include "tests/support/sound_server.h"
#include "tests/support/tone_bursts.h"
#include "tests/ui/running_program.h"
#include "ui_test_env.h"

using namespace testsupport;
using platform::Bitmap;
using platform::Rect;
using uitest::RunningProgram;

namespace {

constexpr double kSongHz = 600;
// Each microphone sings its own tone, so that a take tells which one it
// recorded.
constexpr double kMicOneHz = 1000;
constexpr double kBackupHz = 1500;
// How soon a change on the desktop is to show.
constexpr int kShownWithinMs = uitest::kSanitizedBuild ? 5000 : 1000;
// The Option menu's Preferences, and the Play menu's Stop.
constexpr int kOptionMenu = 2;
constexpr int kPreferencesEntry = 1;
constexpr int kPlayMenu = 1;
constexpr int kStopEntry = 2;
// The microphone's slider and mute button in the main window.
constexpr Rect kMicSlider{262, 153, 319, 158};
constexpr Rect kMicMute{250, 151, 257, 160};
constexpr char kNotConnected[] = " (not connected)";

std::vector<std::string> Split(const std::string& text, const std::string& by)
{
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    for (size_t at = 0;;) {
        const size_t end = text.find(by, at);
        parts.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            return parts;
        at = end + by.size();
    }
}

// The pixels of an area of a screenshot.
std::vector<platform::COLORREF> Pixels(const Bitmap& shot, const Rect& area)
{
    std::vector<platform::COLORREF> pixels;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            pixels.push_back(shot.GetPixel(x, y));
    return pixels;
}

class DeviceChoiceProgramUnderServer : public testing::Test {
protected:
    void Begin(const std::vector<PrivateSoundServer::Microphone>& microphones, const std::string& defaultSource)
    {
        if (!platform::audio::SdlHasAudioDriver("pulseaudio"))
            GTEST_SKIP() << "this SDL has no 'pulseaudio' audio driver";
        if (!HaveTool("mpg123") || !HaveTool("parec"))
            GTEST_SKIP() << "mpg123 or parec missing";
        if (!server.Start(microphones, defaultSource))
            GTEST_SKIP() << server.Why();
        for (const std::string& entry : server.ClientEnv())
            program.AddEnv(entry);
        program.AddEnv("SDL_AUDIODRIVER=pulseaudio");
    }
    void SetUp() override { KVO_REQUIRE_DISPLAY(); }

    void Pactl(const std::vector<std::string>& args) { ASSERT_TRUE(server.Pactl(args)) << args[0]; }

    // The sources' descriptions, as the server lists them.
    std::vector<std::string> ServerSources()
    {
        std::vector<std::string> names;
        for (const std::string& line : Split(server.Pactl({"list", "sources"}).value_or(""), "\n")) {
            const size_t at = line.find("Description: ");
            if (at != std::string::npos)
                names.push_back(line.substr(at + 13));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // What the preferences list last, and the device they show chosen.
    struct Listed {
        std::vector<std::string> devices;
        std::string chosen;
    };
    Listed Preferences() const
    {
        const std::string& said = program.Said();
        const size_t at = said.rfind("preferences: devices: ");
        if (at == std::string::npos)
            return {};
        const std::string line = said.substr(at + 22, said.find('\n', at) - at - 22);
        const size_t chosen = line.rfind(" / chosen: ");
        Listed listed;
        listed.devices = Split(line.substr(0, chosen), " | ");
        listed.chosen = chosen == std::string::npos ? "" : line.substr(chosen + 11);
        return listed;
    }
    // The devices listed, less the chosen one shown as not connected.
    std::vector<std::string> PresentListed() const
    {
        std::vector<std::string> present;
        for (const std::string& name : Preferences().devices)
            if (name.find(kNotConnected) == std::string::npos)
                present.push_back(name);
        std::sort(present.begin(), present.end());
        return present;
    }
    // Waits until the preferences list exactly the server's sources; how
    // long that took, in milliseconds (-1 when it never came).
    int ListedWithin(const std::function<void()>& change)
    {
        change();
        const auto from = std::chrono::steady_clock::now();
        if (!program.WaitUntil([&] { return PresentListed() == ServerSources(); }, uitest::kWaitMs))
            return -1;
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from)
                       .count());
    }

    std::string Song(const std::string& title, double seconds)
    {
        const std::string path = program.Scratch(title + ".kvo");
        WriteFile(path, SongKvo(MakeTone(44100, 2, seconds, kSongHz, 0.2), {title, "Singer", u"", "", {}}));
        return path;
    }

    // REC, and the message that comes after `said` of the program's output,
    // while the speakers (heard from before REC) have played nothing of the
    // song yet: its text, empty when none came or the song had started.
    std::string RecordAndToldBeforeTheSong(size_t said)
    {
        const auto heard = server.Record(PrivateSoundServer::kSpeakersMonitor);
        if (!heard || !program.Record())
            return {};
        if (!program.WaitUntil([&] { return program.Said().find("message box: ", said) != std::string::npos; },
                               uitest::kWaitMs)) {
            ADD_FAILURE() << "no message: " << program.Said().substr(said);
            return {};
        }
        // The box is up once the window is; the song has not started then.
        if (!program.WaitForNewWindow({}, uitest::kWaitMs, std::string("KVO Studio")))
            return {};
        if (SoundFrames(heard->Samples()) != 0) {
            ADD_FAILURE() << "the song played before the message";
            return {};
        }
        const size_t at = program.Said().find("message box: ", said) + 13;
        return program.Said().substr(at, program.Said().find('\n', at) - at);
    }
    // Answers the message box that is up with the key.
    bool Answer(const std::string& key)
    {
        const auto box = program.WaitForNewWindow({}, uitest::kWaitMs, std::string("KVO Studio"));
        return box && RunningProgram::TypeInto(*box, {key}) && program.WaitForWindowGone(*box, uitest::kWaitMs);
    }
    // The take once the after-take window is up (messages after `said`
    // put away as a user does); empty when none came.
    std::vector<int16_t> Take(size_t said)
    {
        for (size_t boxes = Boxes(said);;) {
            program.WaitUntil(
                [&] { return Boxes(said) > boxes || program.FindWindow(RunningProgram::kAfterTake); }, 60000);
            if (program.FindWindow(RunningProgram::kAfterTake))
                return DecodeWithMpg123(program.DataFile("Cache.mp3"));
            if (Boxes(said) == boxes || !Answer("Return"))
                return {};
            boxes = Boxes(said);
        }
    }
    // How many messages came after `said` of the program's output.
    size_t Boxes(size_t said) const
    {
        size_t n = 0;
        for (size_t at = program.Said().find("message box: ", said); at != std::string::npos;
             at = program.Said().find("message box: ", at + 1))
            ++n;
        return n;
    }
    bool CloseTake()
    {
        const auto dialog = program.FindWindow(RunningProgram::kAfterTake);
        return dialog && program.ClickIn(*dialog, 311, 455) &&
               program.WaitForNoWindow(RunningProgram::kAfterTake, 10000);
    }

    // What the microphone's controls show, as the program tells it.
    std::string Shown() const
    {
        const std::string& said = program.Said();
        const size_t at = said.rfind("microphone: ");
        return at == std::string::npos ? "" : said.substr(at, said.find('\n', at) - at);
    }
    // A screenshot once the controls show `text` (the pointer away from
    // them).
    Bitmap ShotWhenShown(const std::string& text, const std::string& name)
    {
        if (!program.WaitUntil([&] { return Shown() == text; }, uitest::kWaitMs) || !PointerAway() ||
            !program.Sync()) {
            ADD_FAILURE() << "the controls show " << Shown() << ", not " << text;
            return {};
        }
        return uitest::ScreenWhen(uitest::ArtifactPath(name), [](const Bitmap&) { return true; });
    }
    // The pointer in the screen's corner, off every window (xdotool waits
    // for a move that does not come when it is there already).
    static bool PointerAway()
    {
        const auto at = CommandOutput({"xdotool", "getmouselocation"});
        return at && (at->rfind("x:0 y:0 ", 0) == 0 || uitest::MoveTo(0, 0));
    }
    Rect OnScreen(const Rect& area) const
    {
        const auto main = program.MainWindow();
        return main ? Rect{area.left + main->rect.left, area.top + main->rect.top, area.right + main->rect.left,
                           area.bottom + main->rect.top}
                    : Rect{};
    }

    PrivateSoundServer server;
    RunningProgram program;
};

}  // namespace

TEST_F(DeviceChoiceProgramUnderServer, ThePreferencesListTheSourcesTheServerHasNow)
{
    Begin({{"mic1", "Mic One"}, {"mic2", "Mic Two"}}, "mic1");
    program.WriteConfig("[GENERAL]\ninput_device=Mic Two\n");
    ASSERT_TRUE(program.Start({})) << program.Said();
    ASSERT_TRUE(server.RemoveSource("mic1"));
    ASSERT_TRUE(server.RemoveSource("mic2"));
    ASSERT_TRUE(server.AddMicrophone({"mic3", "Mic Three"}));

    const size_t said = program.Said().size();
    ASSERT_TRUE(program.ChooseFromMenu(kOptionMenu, kPreferencesEntry));
    ASSERT_TRUE(program.WaitForText("preferences: devices: ", uitest::kWaitMs)) << program.Said().substr(said);
    const std::vector<std::string> sources = ServerSources();
    EXPECT_EQ(PresentListed(), sources);
    // The chosen one is shown, and shown as gone; it is the only entry
    // the server does not have.
    EXPECT_EQ(Preferences().chosen, std::string("Mic Two") + kNotConnected);
    EXPECT_EQ(Preferences().devices.size(), sources.size() + 1);

    // Left open, the list follows a source that comes and one that goes.
    const int added = ListedWithin([&] { ASSERT_TRUE(server.AddMicrophone({"mic4", "Mic Four"})); });
    EXPECT_GE(added, 0) << "Mic Four never listed: " << program.Said().substr(said);
    EXPECT_LE(added, kShownWithinMs);
    const int removed = ListedWithin([&] { ASSERT_TRUE(server.RemoveSource("mic3")); });
    EXPECT_GE(removed, 0) << "Mic Three still listed: " << program.Said().substr(said);
    EXPECT_LE(removed, kShownWithinMs);
    EXPECT_EQ(Preferences().chosen, std::string("Mic Two") + kNotConnected);
}

TEST_F(DeviceChoiceProgramUnderServer, EachTakeFromAStandInIsToldAndNoneRecordsTheSpeakers)
{
    Begin({{"mic1", "Mic One"}, {"mic2", "Mic Two"}, {"backup", "Backup Mic"}}, "mic1");
    // A source made of what the speakers play, as an echo canceller or a
    // remap of the monitor is.
    ASSERT_TRUE(server.AddEars("echo", "Echo Mic"));
    server.Feed("mic1", MakeTone(44100, 2, 1.0, kMicOneHz, 0.3).samples);
    server.Feed("backup", MakeTone(44100, 2, 1.0, kBackupHz, 0.3).samples);
    program.WriteConfig("[GENERAL]\ninput_device=Mic Two\n");
    ASSERT_TRUE(program.Start({"/open", Song("One", 3)})) << program.Said();
    ASSERT_TRUE(server.RemoveSource("mic2"));

    // The chosen one gone: the default microphone stands in, and says so.
    size_t said = program.Said().size();
    std::string told = RecordAndToldBeforeTheSong(said);
    EXPECT_NE(told.find("\"Mic Two\""), std::string::npos) << told;
    EXPECT_NE(told.find("\"Mic One\""), std::string::npos) << told;
    ASSERT_TRUE(Answer("Return"));
    std::vector<int16_t> take = Take(program.Said().size());
    ASSERT_FALSE(take.empty()) << program.Said().substr(said);
    EXPECT_GT(ToneLevel(take, 0, kMicOneHz, 0.5, 2.5), 100.0) << "Mic One's voice is not in the take";
    ASSERT_TRUE(CloseTake());

    // Its stand-in gone too, the server defaulting to the echo of the
    // speakers: another microphone stands in, and says so again.
    ASSERT_TRUE(server.RemoveSource("mic1"));
    Pactl({"set-default-source", "echo"});
    said = program.Said().size();
    told = RecordAndToldBeforeTheSong(said);
    EXPECT_NE(told.find("\"Mic Two\""), std::string::npos) << told;
    EXPECT_NE(told.find("\"Backup Mic\""), std::string::npos) << told;
    ASSERT_TRUE(Answer("Return"));
    take = Take(program.Said().size());
    ASSERT_FALSE(take.empty()) << program.Said().substr(said);
    EXPECT_GT(ToneLevel(take, 0, kBackupHz, 0.5, 2.5), 100.0) << "Backup Mic's voice is not in the take";
    ASSERT_TRUE(CloseTake());

    // No microphone left: nothing records the speakers in their place.
    ASSERT_TRUE(server.RemoveSource("backup"));
    said = program.Said().size();
    told = RecordAndToldBeforeTheSong(said);
    EXPECT_NE(told.find("\"Mic Two\""), std::string::npos) << told;
    EXPECT_EQ(told.find("Echo Mic"), std::string::npos) << told;
    const auto heard = server.Record(PrivateSoundServer::kSpeakersMonitor);
    ASSERT_TRUE(heard);
    ASSERT_TRUE(Answer("Return"));
    program.ListenFor(1500);
    EXPECT_FALSE(program.FindWindow(RunningProgram::kAfterTake)) << program.Said().substr(said);
    EXPECT_EQ(SoundFrames(heard->Samples()), 0u) << "the song played for a take that records nothing";
}

TEST_F(DeviceChoiceProgramUnderServer, AMutedMicrophoneIsToldBeforeTheSongAndShownApartFromAGoneOne)
{
    Begin({{"mic", "Pipe Microphone"}}, "mic");
    server.Feed("mic", MakeTone(44100, 2, 1.0, kMicOneHz, 0.3).samples);
    program.WriteConfig("[GENERAL]\ninput_device=Pipe Microphone\n");
    ASSERT_TRUE(program.Start({"/play", Song("One", 3)})) << program.Said();
    ASSERT_TRUE(program.ChooseFromMenu(kPlayMenu, kStopEntry));
    const Bitmap full = ShotWhenShown("microphone: 100%, on", "microphone_full.png");
    Pactl({"set-source-volume", "mic", "0%"});
    const Bitmap none = ShotWhenShown("microphone: 0%, on", "microphone_none.png");
    Pactl({"set-source-volume", "mic", "100%"});
    Pactl({"set-source-mute", "mic", "1"});
    const Bitmap muted = ShotWhenShown("microphone: 100%, muted", "microphone_muted.png");
    ASSERT_FALSE(full.IsNull() || none.IsNull() || muted.IsNull());
    // Muted, the slider keeps the level the source has; the button says
    // it is muted.
    EXPECT_EQ(Pixels(muted, OnScreen(kMicSlider)), Pixels(full, OnScreen(kMicSlider)));
    EXPECT_NE(Pixels(muted, OnScreen(kMicMute)), Pixels(full, OnScreen(kMicMute)));

    // REC: told before the song starts; the user may stop there...
    size_t said = program.Said().size();
    std::string told = RecordAndToldBeforeTheSong(said);
    EXPECT_NE(told.find("\"Pipe Microphone\" is muted"), std::string::npos) << told;
    ASSERT_TRUE(Answer("Escape"));
    program.ListenFor(1000);
    EXPECT_EQ(Boxes(said), 1u) << program.Said().substr(said);
    EXPECT_FALSE(program.FindWindow(RunningProgram::kAfterTake));
    // ... or go on all the same.
    said = program.Said().size();
    told = RecordAndToldBeforeTheSong(said);
    EXPECT_NE(told.find("\"Pipe Microphone\" is muted"), std::string::npos) << told;
    ASSERT_TRUE(Answer("Return"));
    EXPECT_FALSE(Take(program.Said().size()).empty()) << program.Said().substr(said);
    ASSERT_TRUE(CloseTake());

    // Gone: the slider shows no level at all.
    ASSERT_TRUE(server.RemoveSource("mic"));
    const Bitmap gone = ShotWhenShown("microphone: gone", "microphone_gone.png");
    ASSERT_FALSE(gone.IsNull());
    EXPECT_EQ(Pixels(gone, OnScreen(kMicSlider)), Pixels(none, OnScreen(kMicSlider)));
    EXPECT_NE(Pixels(gone, OnScreen(kMicSlider)), Pixels(muted, OnScreen(kMicSlider)));
}
