// The program given files that a window reading them on its UI thread would
// stall on: a FIFO (opened for reading, it waits for a writer), songs an
// hour long (a container, an MP3 file), two hundred songs opened at once. The window keeps answering
// the display's ping throughout; each test prints how long the answers
// took and holds the program's part of each (what its window's thread was
// held without running, and what it ran, not what a busy machine kept it
// waiting for a CPU) to the bound within which a user still takes the
// window as answering at once.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "tests/support/bench_song.h"
#include "tests/support/fifo.h"
#include "tests/support/kvo_writer.h"
#include "tests/support/mp3_maker.h"
#include "running_program.h"
#include "ui_test_env.h"

namespace {

constexpr double kSlower = uitest::kSanitizedBuild ? 4.0 : 1.0;
// A ping that got no answer at all counts as this long.
constexpr int kNoAnswerMs = 10000;
// What the window's thread may run within one answer, against the bound
// it may be held. Running, the program's own work is slowed by the machine
// too: by other work sharing its caches and memory, and in a virtual
// machine by memory the host backs only when it is first written (reading
// an hour-long song into new memory ran 25 ms on a quiet machine, up to
// 285 ms on a busy one). A window kept busy by work that belongs on
// another thread runs far longer.
constexpr double kRunningOverHeld = 4.0;

double Longest(const std::vector<double>& ms)
{
    return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end());
}
double Median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0.0 : ms[ms.size() / 2];
}

struct Pings {
    std::vector<double> ms;         // as the test saw them
    std::vector<double> runningMs;  // the program's part: its window ran
    std::vector<double> heldMs;     // and was held without running
    bool done = false;
};

// Between two pings: short beside the bounds, so that a stall of the
// window long enough to matter always holds up a ping.
constexpr int kPingPauseMs = 40;

// Pings the main window over and over until 'done' holds (asked after each
// answer) or timeoutMs have passed, keeping how long each answer took.
Pings PingUntil(uitest::RunningProgram& program, const std::function<bool()>& done, int timeoutMs)
{
    Pings pings;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end && program.Process().Running()) {
        const auto ping = program.TimedPing(kNoAnswerMs);
        pings.ms.push_back(ping ? ping->ms : kNoAnswerMs);
        pings.runningMs.push_back(ping ? ping->runningMs : 0);
        pings.heldMs.push_back(ping ? ping->heldMs : kNoAnswerMs);
        if ((pings.done = done()))
            break;
        program.ListenFor(kPingPauseMs);
    }
    return pings;
}

// Pings until the program (playing through SDL's disk driver) has played
// a second of sound.
Pings PingUntilASecondIsHeard(uitest::RunningProgram& program)
{
    const std::string out = program.SpeakerFile();
    return PingUntil(
        program,
        [&] {
            std::error_code error;
            const auto bytes = std::filesystem::file_size(out, error);
            return !error && bytes >= 44100 * 4;
        },
        60000);
}

// The observation, printed, and the program's part checked against the
// bound.
void ExpectAnswering(const char* what, const Pings& pings, double boundMs)
{
    const double held = boundMs * kSlower;
    const double running = held * kRunningOverHeld;
    std::printf("%s: %zu pings answered, median %.0f ms, longest %.0f ms; of each, the window held at most %.0f ms"
                " (bound %.0f ms) and ran at most %.0f ms (bound %.0f ms)\n",
                what, pings.ms.size(), Median(pings.ms), Longest(pings.ms), Longest(pings.heldMs), held,
                Longest(pings.runningMs), running);
    EXPECT_FALSE(pings.ms.empty()) << what;
    EXPECT_LE(Longest(pings.heldMs), held) << what;
    EXPECT_LE(Longest(pings.runningMs), running) << what;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

std::string Refused(const std::string& path, const std::string& reason)
{
    return "file message: This file cannot be played:\n\n" + path + ": " + reason;
}

// The tone's frames (a whole number of them, no header frame) repeated
// to at least `seconds`; 1152 samples a frame at 44100 Hz.
std::vector<uint8_t> Repeated(const std::vector<uint8_t>& piece, size_t pieceFrames, double seconds)
{
    const double pieceSeconds = pieceFrames * 1152.0 / 44100.0;
    std::vector<uint8_t> out;
    for (double have = 0; have < seconds; have += pieceSeconds)
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// The four-minute song's frames (64 kbit/s, no header frame) repeated to
// an hour; empty when they could not be made.
std::vector<uint8_t> AnHourOfFrames()
{
    testsupport::Mp3Options plain;
    plain.infoFrame = false;
    plain.bitrateKbps = 64;
    const auto piece = testsupport::MakeMp3(testsupport::MakeBenchSong(), plain);
    const size_t pieceFrames = testsupport::DecodeMp3(piece).frames;
    return pieceFrames > 0 ? Repeated(piece, pieceFrames, 3600.0) : std::vector<uint8_t>{};
}

}  // namespace

TEST(TheProgramGivenAFifo, ShowsItsWindowNamesTheFileAndEndsOnASignal)
{
    KVO_REQUIRE_DISPLAY();
    uitest::RunningProgram program;
    testsupport::Fifo fifo(program.Scratch("pipe.kvo"));
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(program.Launch({fifo.Path()}));
    EXPECT_TRUE(program.WaitForMainWindow()) << program.Said();
    EXPECT_TRUE(program.WaitForText(Refused(fifo.Path(), "not a regular file"), 10000)) << program.Said();
    EXPECT_TRUE(program.MainWindow().has_value()) << "the message stands over the window";
    EXPECT_EQ(program.EndBySignal(SIGTERM, 2000), 0) << program.Said();
}

TEST(TheProgramGivenAFifo, AnswersThroughoutAndTakesTheNextFileHandedToIt)
{
    KVO_REQUIRE_DISPLAY();
    uitest::RunningProgram program;
    testsupport::Fifo fifo(program.Scratch("pipe.mp3"));
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(program.Start({})) << program.Said();
    const auto alone = program.Windows();

    // Answering from the hand-off until the message naming the file is on
    // the screen.
    EXPECT_TRUE(program.StartSecond({"/open", fifo.Path()})) << program.SecondSaid();
    const std::string named = Refused(fifo.Path(), "not a regular file");
    std::optional<unsigned long> box;
    const Pings pings = PingUntil(
        program,
        [&] {
            return program.Said().find(named) != std::string::npos &&
                   (box = program.WaitForNewWindow(alone, 0, "KVO Studio")).has_value();
        },
        15000);
    EXPECT_TRUE(pings.done) << program.Said();
    ExpectAnswering("a FIFO handed to the window", pings, 500);
    ASSERT_TRUE(box.has_value());
    ASSERT_TRUE(uitest::RunningProgram::TypeInto(*box, {"Escape"}));
    ASSERT_TRUE(program.WaitForWindowGone(*box, 10000));

    const std::string song = program.WriteSongs({"Next"}, 2.0).front();
    EXPECT_TRUE(program.StartSecond({"/open", song})) << program.SecondSaid();
    EXPECT_TRUE(program.WaitForText("play list: " + song + " read, 00:02", 10000)) << program.Said();
    EXPECT_EQ(program.Close(), 0) << program.Said();
}

TEST(TheProgramReadingLongSongs, AnHourLongContainerLeavesTheWindowAnsweringShowsSixtyMinutesAndPlays)
{
    KVO_REQUIRE_DISPLAY();
    uitest::RunningProgram program(uitest::RunningProgram::Sound::Disk);
    // An hour in both streams: some sixty megabytes to read and walk.
    testsupport::KvoContent content;
    content.tag = testsupport::MakeKvoTag({"An hour", "The bench", u"", "", {}});
    content.stream1 = AnHourOfFrames();
    ASSERT_FALSE(content.stream1.empty());
    content.stream2 = content.stream1;
    content.pieceSize = 64 * 1024;
    const std::string hour = program.Scratch("hour.kvo");
    testsupport::WriteFile(hour, testsupport::WriteKvo(content));

    ASSERT_TRUE(program.Start({})) << program.Said();
    EXPECT_TRUE(program.StartSecond({"/open", hour})) << program.SecondSaid();
    const std::string read = "play list: " + hour + " read, 60:00";
    const Pings pings = PingUntil(program, [&] { return program.Said().find(read) != std::string::npos; }, 120000);
    EXPECT_TRUE(pings.done) << program.Said();
    ExpectAnswering("an hour-long container added", pings, 250);

    // Playing it reads both of its streams whole, on the UI thread. The
    // thread sanitizer checks every byte a read copies, which for nearly
    // 60 MB takes more than a second however the program reads: the other
    // builds time it.
#if !defined(__SANITIZE_THREAD__)
    EXPECT_TRUE(program.StartSecond({"/play", hour})) << program.SecondSaid();
    const Pings playing = PingUntilASecondIsHeard(program);
    EXPECT_TRUE(playing.done) << program.Said();
    ExpectAnswering("an hour-long container starting to play", playing, 250);
#endif
    EXPECT_EQ(program.Close(), 0) << program.Said();
}

TEST(TheProgramReadingLongSongs, AnHourLongMp3FileLeavesTheWindowAnsweringAndPlays)
{
    KVO_REQUIRE_DISPLAY();
#if defined(__SANITIZE_THREAD__)
    // Playing reads the file whole on the UI thread, which the thread
    // sanitizer slows past any bound (see the container's test above).
    GTEST_SKIP() << "the read's time under the thread sanitizer";
#endif
    uitest::RunningProgram program(uitest::RunningProgram::Sound::Disk);
    const auto frames = AnHourOfFrames();
    ASSERT_FALSE(frames.empty());
    const std::string hour = program.Scratch("hour.mp3");
    testsupport::WriteFile(hour, frames);

    ASSERT_TRUE(program.Start({})) << program.Said();
    EXPECT_TRUE(program.StartSecond({"/play", hour})) << program.SecondSaid();
    const Pings playing = PingUntilASecondIsHeard(program);
    EXPECT_TRUE(playing.done) << program.Said();
    ExpectAnswering("an hour-long MP3 file added and starting to play", playing, 250);
    EXPECT_NE(program.Said().find("play list: " + hour + " read, 60:0"), std::string::npos) << program.Said();
    EXPECT_EQ(program.Close(), 0) << program.Said();
}

TEST(TheProgramReadingManySongs, TwoHundredSongsOpenedAtOnceLeaveTheWindowAnswering)
{
    KVO_REQUIRE_DISPLAY();
#if defined(__SANITIZE_THREAD__)
    // GTK's chooser reads folders on GLib worker threads that hand their
    // results over through GLib's own locks, which the thread sanitizer
    // the program is built with cannot see into: it would report GLib.
    GTEST_SKIP() << "GTK's file chooser under the thread sanitizer";
#endif
    uitest::RunningProgram program;
    // A four-minute song as an MP3 file and as a container, each under a
    // hundred names in one folder.
    const auto mp3 = testsupport::MakeMp3(testsupport::MakeBenchSong());
    testsupport::KvoContent content;
    content.tag = testsupport::MakeKvoTag({"Four minutes", "The bench", u"", "", {}});
    content.stream1 = mp3;
    content.stream2 = mp3;
    testsupport::WriteFile(program.Scratch("song.mp3"), mp3);
    testsupport::WriteFile(program.Scratch("song.kvo"), testsupport::WriteKvo(content));
    const std::string folder = program.Scratch("songs");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const int kSongs = 200;
    for (int i = 0; i < kSongs; ++i) {
        const std::string kind = i % 2 ? ".kvo" : ".mp3";
        const std::string name = folder + "/song " + std::to_string(1000 + i) + kind;
        ASSERT_EQ(link(program.Scratch("song" + kind).c_str(), name.c_str()), 0);
    }
    // The chooser opens in the folder the program runs in (with no recent
    // files to show instead).
    const std::string settings = "[Settings]\ngtk-recent-files-enabled=false\n";
    ASSERT_EQ(mkdir(program.Scratch("config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(program.Scratch("config/gtk-3.0").c_str(), 0700), 0);
    testsupport::WriteFile(program.Scratch("config/gtk-3.0/settings.ini"),
                           std::vector<uint8_t>(settings.begin(), settings.end()));
    program.AddEnv("XDG_CONFIG_HOME=" + program.Scratch("config"));
    program.SetWorkingFolder(folder);

    ASSERT_TRUE(program.Start({})) << program.Said();
    const auto alone = program.Windows();
    ASSERT_TRUE(program.ChooseFromMenu(0, 0));  // File > Open
    const auto chooser = program.WaitForNewWindow(alone, 10000);
    ASSERT_TRUE(chooser.has_value());
    // Every file selected: the list, filled with them, is the selection's
    // colour down to its foot. The chooser reads the folder in the
    // background, so the selection is asked again until it holds them.
    auto allSelected = [&] {
        const auto at = uitest::WindowGeometry(*chooser);
        const platform::Bitmap shot = uitest::ScreenWhen(uitest::ArtifactPath("two_hundred_songs.png"),
                                                         [](const platform::Bitmap&) { return true; });
        if (!at || shot.IsNull())
            return false;
        const platform::COLORREF c = shot.GetPixel((at->left + at->right) / 2, at->bottom - 120);
        return platform::GetBValue(c) > 180 && platform::GetRValue(c) < 140;
    };
    ASSERT_TRUE(program.WaitUntil(
        [&] { return uitest::RunningProgram::TypeInto(*chooser, {"ctrl+a"}) && program.Sync() && allSelected(); },
        30000));
    ASSERT_TRUE(uitest::RunningProgram::TypeInto(*chooser, {"Return"}));

    const Pings pings =
        PingUntil(program, [&] { return Count(program.Said(), " read, 04:00") == size_t(kSongs); }, 300000);
    EXPECT_TRUE(pings.done) << Count(program.Said(), " read, 04:00") << " read\n" << program.Said();
    ExpectAnswering("two hundred songs opened at once", pings, 250);
    // The last of them is chosen and plays once read.
    EXPECT_TRUE(program.WaitUntil([&] { return program.Title() == "The bench - Four minutes"; }, 10000))
        << program.Title();
    EXPECT_EQ(program.Close(), 0) << program.Said();
}
