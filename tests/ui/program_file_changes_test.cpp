// Song files changed under the program while it plays them, as a sync
// client, a tag editor or a fresh download changes them: cut to nothing,
// cut to half, written over in place by `cp`, each an MP3 file and a
// container. The program plays each song as it opened it, answers all the
// while and goes on to the next; a song that is gone by the time the list
// comes back to it is named with the reason.
#include <filesystem>

#include "tests/support/file_changes.h"
#include "tests/support/id3_builder.h"
#include "tests/support/kvo_writer.h"
#include "tests/support/mp3_maker.h"
#include "tests/support/pcm_maker.h"
#include "running_program.h"
#include "ui_test_env.h"

using testsupport::FileChange;

namespace {

constexpr int kRate = 44100;
// A ping the window does not answer within this long is a window that
// stopped: far beyond a busy machine's or a sanitizer's delays.
constexpr int kAnswerMs = 10000;

struct Song {
    std::string path;
    std::string label;  // as the list and the window's title show it
    FileChange change;
};

std::vector<uint8_t> Tone(double seconds, double frequency)
{
    return testsupport::MakeMp3(testsupport::MakeTone(kRate, 2, seconds, frequency, 0.2));
}

// An MP3 file tagged "Singer - <title>" or a container labelled so.
void WriteSong(const std::string& path, const std::string& title, double seconds, double frequency)
{
    if (path.ends_with(".mp3")) {
        auto bytes = testsupport::Id3v2Builder(3)
                         .Text("TIT2", testsupport::Id3Text::Latin1, title)
                         .Text("TPE1", testsupport::Id3Text::Latin1, "Singer")
                         .Build();
        const auto tone = Tone(seconds, frequency);
        bytes.insert(bytes.end(), tone.begin(), tone.end());
        testsupport::WriteFile(path, bytes);
        return;
    }
    testsupport::KvoContent content;
    content.tag = testsupport::MakeKvoTag({title, "Singer", u"", "", {}});
    content.head = {0};
    content.stream1 = Tone(seconds, frequency);
    content.stream2 = Tone(seconds, frequency * 1.5);
    testsupport::WriteFile(path, testsupport::WriteKvo(content));
}

uint64_t SizeOf(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Waits for 'done', pinging the window between looks: false when the time
// ran out or the window stopped answering (a crashed program answers no
// ping).
bool AnsweringUntil(uitest::RunningProgram& program, const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (!program.TimedPing(kAnswerMs))
            return false;
        if (done())
            return true;
        program.ListenFor(20);
    }
    return false;
}

// How the program stands, for a failure's message.
std::string State(uitest::RunningProgram& program)
{
    const auto ended = program.Process().Wait(0);
    return ended ? "ended with " + std::to_string(*ended) : "running, showing \"" + program.Title() + "\"";
}

}  // namespace

TEST(TheProgramWithSongsThatChange, PlaysEachAsItOpenedItGoesOnAndNamesOneThatIsGone)
{
    KVO_REQUIRE_DISPLAY();
    uitest::RunningProgram program(uitest::RunningProgram::Sound::Disk);
    const std::string speaker = program.SpeakerFile();
    for (const char* kind : {"mp3", "kvo"})
        WriteSong(program.Scratch(std::string("short.") + kind), "Short", 0.5, 880);
    std::vector<Song> songs;
    for (const char* kind : {"mp3", "kvo"}) {
        for (FileChange change : {FileChange::CutToNothing, FileChange::CutToHalf, FileChange::CopiedOver}) {
            const std::string title = std::string(kind) + " " + testsupport::FileChangeName(change);
            songs.push_back({program.Scratch(title + "." + kind), "Singer - " + title, change});
            WriteSong(songs.back().path, title, 1.5, 440);
        }
    }
    const std::string next = program.WriteSongs({"Next"}, 1.0).front();

    ASSERT_TRUE(program.Start({"/open", songs.front().path})) << program.Said();
    const auto alone = program.Windows();
    for (size_t i = 1; i < songs.size(); ++i)
        ASSERT_TRUE(program.Open(songs[i].path)) << program.Said();
    ASSERT_TRUE(program.Open(next)) << program.Said();
    ASSERT_TRUE(program.WaitForText("play list: " + next + " read", uitest::kWaitMs)) << program.Said();
    ASSERT_TRUE(program.ClickMain(54, 131));  // Play

    for (const Song& song : songs) {
        SCOPED_TRACE(song.label);
        // Under way: its title shown and a third of a second of it heard.
        ASSERT_TRUE(AnsweringUntil(
            program, [&] { return program.Title() == song.label && SizeOf(speaker) >= kRate * 4 / 3; },
            uitest::kWaitMs))
            << State(program) << "\n" << program.Said();
        const std::string kind = song.path.substr(song.path.size() - 3);
        ASSERT_TRUE(testsupport::ChangeFile(song.path, song.change, program.Scratch("short." + kind)));
    }
    // The last changed song played on to its end and the list went on.
    EXPECT_TRUE(AnsweringUntil(program, [&] { return program.Title() == "Singer - Next"; }, uitest::kWaitMs))
        << State(program) << "\n" << program.Said();
    EXPECT_EQ(program.Said().find("file message:"), std::string::npos) << program.Said();

    // Round again (the list repeats by default): the first song is empty
    // now, and is named so.
    const std::string gone =
        "file message: This file cannot be played:\n\n" + songs.front().path + ": empty file";
    EXPECT_TRUE(AnsweringUntil(program, [&] { return program.Said().find(gone) != std::string::npos; },
                               uitest::kWaitMs))
        << State(program) << "\n" << program.Said();
    const auto box = program.WaitForNewWindow(alone, uitest::kWaitMs);
    ASSERT_TRUE(box.has_value());
    ASSERT_TRUE(uitest::RunningProgram::TypeInto(*box, {"Escape"}));
    ASSERT_TRUE(program.WaitForWindowGone(*box, uitest::kWaitMs));
    EXPECT_EQ(program.Close(), 0) << program.Said();
}
