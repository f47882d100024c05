// A song file changed under the tools while they play it, as a sync client,
// a tag editor or a fresh download does: cut to nothing, cut to half, or
// overwritten in place by `cp` with a shorter song. kvoplay (through SDL's
// disk driver) plays the song it opened to its end and ends as usual;
// kvorecord keeps its take.

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "kvostudio/folders.h"
#include "platform/audio/sdl_output.h"
#include "tests/support/build_kind.h"
#include "tests/support/child_process.h"
#include "tests/support/file_changes.h"
#include "tests/support/kvo_writer.h"
#include "tests/support/mp3_maker.h"
#include "tests/support/temp_files.h"
#include "tests/support/tone_bursts.h"
#include "tests/support/wait_until.h"

namespace testsupport {

// How a test's parameter shows in its name and its failures.
void PrintTo(FileChange change, std::ostream* out)
{
    *out << FileChangeName(change);
}

}  // namespace testsupport

namespace {

constexpr int kRate = 44100;
constexpr double kSongSeconds = 2.5;
constexpr int kEndMs = testsupport::kSanitizedBuild ? 60000 : 30000;

using testsupport::FileChange;

struct Road {
    const char* kind;  // "mp3" or "kvo"
    FileChange change;
};

void PrintTo(const Road& road, std::ostream* out)
{
    *out << road.kind << " " << testsupport::FileChangeName(road.change);
}

std::string NameOf(const testing::TestParamInfo<Road>& info)
{
    return std::string(info.param.kind) + testsupport::FileChangeName(info.param.change);
}

// A song of that kind and length, its tone at 'frequency'.
std::vector<uint8_t> Song(const std::string& kind, double seconds, double frequency)
{
    const auto mp3 = testsupport::MakeMp3(testsupport::MakeTone(kRate, 2, seconds, frequency, 0.3));
    if (kind == "mp3")
        return mp3;
    testsupport::KvoContent content;
    content.tag = testsupport::MakeKvoTag({"Song", "Singer", u"", "", {}});
    content.head = {1, 2, 3, 4};
    content.stream1 = mp3;
    content.stream2 = testsupport::MakeMp3(testsupport::MakeTone(kRate, 2, seconds, frequency * 1.5, 0.3));
    content.pieceSize = 3000;
    return testsupport::WriteKvo(content);
}

uint64_t SizeOf(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// A tool of the build (its name kToolName) run on a song that changes.
template <typename Param, const char* kToolName>
class ToolWithAChangingSong : public testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        if (!platform::audio::SdlHasAudioDriver("disk"))
            GTEST_SKIP() << "this SDL has no 'disk' audio driver";
        tool = GetProgramFolder() + kToolName;
        ASSERT_TRUE(testsupport::FileExists(tool)) << tool;
    }
    std::string tool;
    testsupport::TempDir dir;
};

constexpr char kKvoplay[] = "kvoplay";
constexpr char kKvorecord[] = "kvorecord";
using KvoplayWithAChangingSong = ToolWithAChangingSong<Road, kKvoplay>;
using KvorecordWithAChangingSong = ToolWithAChangingSong<FileChange, kKvorecord>;

}  // namespace

// Under the address sanitizer the tool is built with it too: a clean exit
// code also means that nothing was reported.
TEST_P(KvoplayWithAChangingSong, PlaysTheSongItOpenedToItsEndAndEndsAsUsual)
{
    const std::string kind = GetParam().kind;
    const std::string song = dir.File("song." + kind);
    const std::string shorter = dir.File("short." + kind);
    const std::string speaker = dir.File("speaker.raw");
    testsupport::WriteFile(song, Song(kind, kSongSeconds, 440));
    testsupport::WriteFile(shorter, Song(kind, 0.5, 880));

    testsupport::ChildProcess run;
    ASSERT_TRUE(run.Start({tool, song}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + speaker}));
    // A third of a second of it has been played: the song is under way.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return SizeOf(speaker) >= kRate * 4 / 3 || run.Wait(0); }, kEndMs));
    ASSERT_FALSE(run.Wait(0).has_value()) << run.Err();
    ASSERT_TRUE(testsupport::ChangeFile(song, GetParam().change, shorter));

    const auto ended = run.Wait(kEndMs);
    ASSERT_TRUE(ended.has_value()) << "kvoplay is still running";
    EXPECT_EQ(*ended, 0) << run.Err();
    EXPECT_EQ(run.Err().find("kvoplay:"), std::string::npos) << run.Err();
    // Its normal end: the last position, then the end of the line.
    EXPECT_NE(run.Out().find("/ 00:02\n"), std::string::npos) << run.Out();
    // The song as it was opened, whole (the disk driver writes whole
    // device buffers).
    EXPECT_NEAR(double(SizeOf(speaker)) / 4 / kRate, kSongSeconds, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Roads, KvoplayWithAChangingSong,
                         testing::Values(Road{"mp3", FileChange::CutToNothing}, Road{"mp3", FileChange::CutToHalf},
                                         Road{"mp3", FileChange::CopiedOver}, Road{"kvo", FileChange::CutToNothing},
                                         Road{"kvo", FileChange::CutToHalf}, Road{"kvo", FileChange::CopiedOver}),
                         NameOf);

// kvorecord takes the song's streams apart before the take and plays the
// song as it read it: a song changed during the take leaves the take whole.
TEST_P(KvorecordWithAChangingSong, KeepsTheTakeOverTheSongItOpened)
{
    const std::string song = dir.File("song.kvo");
    const std::string shorter = dir.File("short.kvo");
    const std::string speaker = dir.File("speaker.raw");
    const std::string microphone = dir.File("microphone.raw");
    const std::string out = dir.File("take.mp3");
    testsupport::WriteFile(song, Song("kvo", kSongSeconds, 440));
    testsupport::WriteFile(shorter, Song("kvo", 0.5, 880));
    // A voice longer than the song.
    testsupport::WriteFile(microphone,
                           testsupport::PcmBytes(testsupport::MakeTone(kRate, 2, kSongSeconds + 1.0, 1000, 0.3)));
    ASSERT_EQ(::mkdir(dir.File("data").c_str(), 0700), 0);

    testsupport::ChildProcess run;
    ASSERT_TRUE(run.Start({tool, song, out}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + speaker,
                                              "SDL_DISKAUDIOFILEIN=" + microphone, "KVO_DATA_DIR=" + dir.File("data")}));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return SizeOf(speaker) >= kRate * 4 / 3 || run.Wait(0); }, kEndMs));
    ASSERT_FALSE(run.Wait(0).has_value()) << run.Err();
    ASSERT_TRUE(testsupport::ChangeFile(song, GetParam(), shorter));

    const auto ended = run.Wait(kEndMs);
    ASSERT_TRUE(ended.has_value()) << "kvorecord is still running";
    EXPECT_EQ(*ended, 0) << run.Out() << run.Err();
    EXPECT_GT(SizeOf(out), 10000u) << run.Out() << run.Err();
    EXPECT_NEAR(double(SizeOf(speaker)) / 4 / kRate, kSongSeconds, 0.3) << "the whole song was played";
}

INSTANTIATE_TEST_SUITE_P(Changes, KvorecordWithAChangingSong,
                         testing::Values(FileChange::CutToNothing, FileChange::CutToHalf, FileChange::CopiedOver),
                         [](const testing::TestParamInfo<FileChange>& info) {
                             return std::string(testsupport::FileChangeName(info.param));
                         });
