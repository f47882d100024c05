// A take in the program itself when its data folder fills up, on a small
// file system of the test's own: before the song is split, the take is
// refused naming the folder; while the voice is captured or when it is
// mixed, the voice is kept, the folder named, and once room is made the
// take is mixed with its voice. And a closed terminal (SIGHUP) with a
// take open closes the program as its close button would: no work file
// is left.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/audio/sdl_output.h"
#include "tests/support/mp3_maker.h"
#include "tests/support/small_file_system.h"
#include "tests/support/tone_bursts.h"
#include "tests/ui/running_program.h"
#include "ui_test_env.h"

using namespace testsupport;
using uitest::RunningProgram;

namespace {

constexpr char kCaption[] = "KVO Studio";
constexpr double kSongTone = 600;
constexpr double kVoiceTone = 2500;
constexpr uint64_t kFolderBytes = 6u << 20;
const char* const kWorkFiles[] = {"Cache", "OriginKVO", "PARSEMP3", "TMPWAV", "MixCache", "Cache.mp3"};

class ATakeInTheProgramsFullDataFolder : public testing::Test {
protected:
    void SetUp() override
    {
        KVO_REQUIRE_DISPLAY();
        if (!platform::audio::SdlHasAudioDriver("disk"))
            GTEST_SKIP() << "this SDL has no 'disk' audio driver";
        if (!HaveTool("mpg123"))
            GTEST_SKIP() << "mpg123 missing";
        const Pcm music = BurstPcm(44100, 2, 3.0, 0.8, 0.4, kSongTone);
        accompaniment = MakeMp3(music).size();
        const std::string song = program.Scratch("song.kvo");
        WriteFile(song, SongKvo(music, {"Song", "Singer", u"", "", {}}));
        // The program on a data folder of its own small file system.
        folderPath = program.DataFolder().substr(0, program.DataFolder().size() - 1);
        if (!folder.Mount(folderPath, kFolderBytes))
            GTEST_SKIP() << "no small file system: " << folder.Why();
        program.SetMicrophone(PcmBytes(BurstPcm(44100, 2, 5.0, 0.5, 0.4, kVoiceTone)));
        ASSERT_TRUE(program.Start({"/open", song}) && program.Sync()) << program.Said();
    }

    // The first message box the program shows after `said` of its output,
    // answered with the key: its text (up to the first line's end). `said`
    // moves past that line.
    std::string Told(size_t& said, const std::string& key)
    {
        const std::string mark = "message box: ";
        if (!program.Process().WaitForOutput(
                [&](const std::string&, const std::string& err) { return err.find(mark, said) != std::string::npos; },
                60000))
            return {};
        // The progress window, captioned alike, may not have gone yet.
        std::optional<unsigned long> box;
        program.WaitUntil(
            [&] {
                for (unsigned long id : program.Windows()) {
                    const auto rect = uitest::WindowGeometry(id);
                    const bool progress = rect && rect->Width() == RunningProgram::kProgress.cx &&
                                          rect->Height() == RunningProgram::kProgress.cy;
                    if (rect && rect->Height() >= 90 && !progress && RunningProgram::WindowTitle(id) == kCaption)
                        box = id;
                }
                return box.has_value();
            },
            uitest::kWaitMs);
        const std::string& err = program.Said();
        const size_t from = err.find(mark, said) + mark.size();
        const size_t end = std::min(err.find('\n', from), err.size());
        said = end;
        if (!box)
            ADD_FAILURE() << "the message box did not show";
        else if (!program.Sync())
            ADD_FAILURE() << "the program did not answer beside its message box";
        else if (!RunningProgram::TypeInto(*box, {key}) || !program.WaitForWindowGone(*box, uitest::kWaitMs))
            ADD_FAILURE() << "the message box could not be answered";
        return err.substr(from, end - from);
    }

    // Waits for the text in what the program said after `said`.
    bool SaysAfter(size_t said, const std::string& text)
    {
        return program.Process().WaitForOutput(
            [&](const std::string&, const std::string& err) { return err.find(text, said) != std::string::npos; },
            60000);
    }

    // The mix had no room: the folder is named and the voice kept; once
    // room is made, "Yes" mixes it again.
    void MixOnceThereIsRoom(size_t& said)
    {
        ASSERT_TRUE(SaysAfter(said, "message box: The data folder " + folderPath + " is full"))
            << program.Said().substr(said);
        EXPECT_NE(program.Said().find("Your voice is kept", said), std::string::npos);
        EXPECT_TRUE(FileExists(program.DataFile("Cache"))) << "the voice is gone";
        folder.MakeRoom();
        Told(said, "alt+y");
    }

    // The take offered after the mix; its voice and its length.
    std::vector<int16_t> Offered()
    {
        if (!program.WaitForWindow(RunningProgram::kAfterTake, 60000)) {
            ADD_FAILURE() << "no take offered: " << program.Said();
            return {};
        }
        const auto take = DecodeWithMpg123(program.DataFile("Cache.mp3"));
        EXPECT_GT(ToneLevel(take, 0, kVoiceTone, 0.3, 0.7), 100.0) << "the voice is not in the take";
        return take;
    }

    RunningProgram program{RunningProgram::Sound::Disk};
    SmallFileSystem folder;
    std::string folderPath;
    uint64_t accompaniment = 0;
};

double Seconds(const std::vector<int16_t>& stereo)
{
    return double(stereo.size()) / 2 / 44100;
}

}  // namespace

TEST_F(ATakeInTheProgramsFullDataFolder, BeforeTheSplitIsRefusedNamingTheFolderAndRecordedOnceThereIsRoom)
{
    ASSERT_TRUE(folder.Fill(0));
    size_t said = program.Said().size();
    ASSERT_TRUE(program.Record());
    const std::string told = Told(said, "Escape");
    EXPECT_EQ(told.rfind("The data folder " + folderPath + " is full", 0), 0u) << told;
    EXPECT_EQ(told.find("could not be read"), std::string::npos) << "the song is sound: " << told;

    folder.MakeRoom();
    ASSERT_TRUE(program.Record());
    const auto take = Offered();
    EXPECT_NEAR(Seconds(take), 3.0, 0.15);
}

TEST_F(ATakeInTheProgramsFullDataFolder, WhileTheVoiceIsCapturedEndsTheTakeAndKeepsTheVoiceForAMixOnceThereIsRoom)
{
    // Room for the song's accompaniment and a second of the voice.
    ASSERT_TRUE(folder.Fill(accompaniment + 250000));
    size_t said = program.Said().size();
    ASSERT_TRUE(program.Record());
    // The take ends where the folder took no more; the mix has no room.
    const std::string told = Told(said, "alt+n");
    EXPECT_EQ(told.rfind("The data folder " + folderPath + " is full", 0), 0u) << told;
    EXPECT_NE(told.find("Your voice is kept"), std::string::npos) << told;
    // "No" drops it.
    EXPECT_TRUE(program.Sync());
    for (const char* name : kWorkFiles)
        EXPECT_FALSE(FileExists(program.DataFile(name))) << name;

    // Once more, and this time room is made.
    said = program.Said().size();
    ASSERT_TRUE(program.Record());
    MixOnceThereIsRoom(said);
    // Mixed now: what stopped the take is told before it is offered.
    const std::string warned = Told(said, "Escape");
    EXPECT_EQ(warned.rfind("The data folder " + folderPath + " took no more of the recording ", 0), 0u) << warned;
    const auto take = Offered();
    EXPECT_LT(Seconds(take), 2.0) << "the take ends where the folder took no more";
}

TEST_F(ATakeInTheProgramsFullDataFolder, AtTheMixKeepsTheVoiceAndMixesItOnceThereIsRoom)
{
    // Room for all of the voice, not for the decoded song as well.
    ASSERT_TRUE(folder.Fill(accompaniment + 1000000));
    size_t said = program.Said().size();
    ASSERT_TRUE(program.Record());
    MixOnceThereIsRoom(said);
    const auto take = Offered();
    EXPECT_NEAR(Seconds(take), 3.0, 0.15);
    EXPECT_GT(ToneLevel(take, 0, kSongTone, 0.9, 1.1), 100.0) << "the song is not in the take";
}

TEST(TheProgramOnAHangUp, ClosesWithATakeOpenAndLeavesNoWorkFile)
{
    KVO_REQUIRE_DISPLAY();
    if (!platform::audio::SdlHasAudioDriver("disk"))
        GTEST_SKIP() << "this SDL has no 'disk' audio driver";
    // While the voice goes to the disk, and once the take is offered.
    for (const double songSeconds : {30.0, 1.5}) {
        SCOPED_TRACE(songSeconds);
        RunningProgram program(RunningProgram::Sound::Disk);
        program.SetMicrophone(PcmBytes(BurstPcm(44100, 2, songSeconds + 1.5, 0.5, 0.4, kVoiceTone)));
        const auto song = program.WriteSongs({"Song"}, songSeconds);
        ASSERT_TRUE(program.Start({"/open", song[0]}) && program.Record()) << program.Said();
        if (songSeconds > 10)
            ASSERT_TRUE(program.WaitUntil([&] { return FileExists(program.DataFile("Cache")); }, 10000));
        else
            ASSERT_TRUE(program.WaitForWindow(RunningProgram::kAfterTake, 60000)) << program.Said();
        ASSERT_TRUE(program.Sync());
        const auto settings = ReadFile(program.DataFile("config.ini"));

        EXPECT_EQ(program.EndBySignal(SIGHUP), 0) << program.Said();
        for (const char* name : kWorkFiles)
            EXPECT_FALSE(FileExists(program.DataFile(name))) << name;
        EXPECT_GE(ReadFile(program.DataFile("config.ini")).size(), settings.size()) << "the settings stay";
        if (!program.Process().Wait(0))
            program.End();
    }
}
