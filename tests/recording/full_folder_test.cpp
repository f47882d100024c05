// A data folder that fills up at each step of a take, on a small file
// system of the test's own: before the song is split, the take is refused
// with the folder named and nothing sung is lost; while the voice is
// captured, the take ends where the folder took no more and keeps what it
// holds; at the mix, the voice stays and the take is mixed again once
// there is room.

#include <filesystem>

#include "kvostudio/include/convert/waveparse.h"
#include "tests/recording/recording_fixture.h"
#include "tests/support/small_file_system.h"
#include "tests/support/temp_files.h"
#include "tests/support/wait_until.h"

using namespace rectest;
using testsupport::FileExists;

namespace {

constexpr double kSongTone = 600, kVoiceTone = 2500;
constexpr uint64_t kFolderBytes = 4u << 20;
constexpr uint64_t kSecondBytes = 176400;

class AFullDataFolder : public RecordingTest {
protected:
    void SetUp() override {
        if (!folder.Mount(data.Path(), kFolderBytes)) GTEST_SKIP() << "no small file system: " << folder.Why();
        // The song lies elsewhere: only the take's work files fill the folder.
        song = songs.File("song.kvo");
        WriteSong(song, BurstPcm(2.0, 0.8, 0.4, kSongTone));
        InstallMicrophone(PcmBytes(BurstPcm(2.0, 0.5, 0.4, kVoiceTone)));
        engine.SetFinishPause(std::chrono::milliseconds(0));
    }

    uint64_t CaptureBytes() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(Work(recfile::kCache), error);
        return error ? 0 : size;
    }

    // The failure names the folder, says it is full and that the voice is
    // kept, and the voice is there to mix again.
    void ExpectVoiceKept(const std::optional<unsigned>& code) {
        ASSERT_EQ(code, ID_CMD_RECORDING_FAILED);
        const std::string text = engine.GetFailureText();
        EXPECT_EQ(text.rfind(rectext::kDataFolder + data.Path() + " is full", 0), 0u) << text;
        EXPECT_NE(text.find(rectext::kVoiceKept), std::string::npos) << text;
        EXPECT_TRUE(engine.CanMixAgain());
        EXPECT_GT(CaptureBytes(), kSecondBytes / 2) << "the voice is gone";
        EXPECT_FALSE(FileExists(Work(recfile::kCacheMp3)));
        EXPECT_FALSE(FileExists(Work(recfile::kMixCache))) << "a half-made mix takes room";
    }

    // Once there is room, the take is mixed with its voice.
    std::vector<int16_t> MixAgain() {
        folder.MakeRoom();
        const size_t before = owner.CommandCount();
        EXPECT_EQ(engine.Remix(), 1);
        EXPECT_EQ(owner.WaitForCommand(before), ID_CMD_RECORDING_DONE) << engine.GetFailureText();
        EXPECT_FALSE(engine.CanMixAgain());
        const auto pcm = DecodeWithMpg123(Work(recfile::kCacheMp3));
        EXPECT_GT(ToneLevel(pcm, 0, kVoiceTone, 0.2, 0.6), 100.0) << "the voice is not in the take";
        EXPECT_GT(ToneLevel(pcm, 0, kSongTone, 0.7, 1.0), 100.0) << "the song is not in the take";
        return pcm;
    }

    testsupport::SmallFileSystem folder;
    testsupport::TempDir songs;
    std::string song;
    CRecordingImpl engine;
};

}  // namespace

TEST_F(AFullDataFolder, BeforeTheSplitRefusesTheTakeNamingTheFolderAndTakesItOnceThereIsRoom) {
    ASSERT_TRUE(folder.Fill(0));
    engine.SetSongPath(song.c_str());
    EXPECT_EQ(engine.StartRecording(&owner, 128, 0), 0);
    const std::string text = engine.GetFailureText();
    EXPECT_EQ(text.rfind(rectext::kDataFolder + data.Path() + " is full", 0), 0u) << text;
    EXPECT_EQ(text.find(rectext::kSongUnreadable), std::string::npos) << "the song is sound: " << text;
    EXPECT_LE(microphone->OpenCount(), 1) << "at most the warm-up opened the microphone";

    folder.MakeRoom();
    ASSERT_EQ(RecordWhole(engine, song), ID_CMD_RECORDING_DONE) << engine.GetFailureText();
}

TEST_F(AFullDataFolder, WhileTheVoiceIsCapturedEndsTheTakeThereAndKeepsIt) {
    // Room for the song's accompaniment and one second of the voice.
    ASSERT_TRUE(folder.Fill(kSecondBytes + 100000));
    engine.SetSongPath(song.c_str());
    ASSERT_EQ(engine.StartRecording(&owner, 128, 0), 1) << engine.GetFailureText();
    engine.SetStartOffset(0);
    // The owner is told to end the take as soon as the folder takes no more.
    ASSERT_EQ(owner.WaitForCommand(0, 30000), ID_CMD_RECORDING_INPUT_GONE);
    EXPECT_TRUE(engine.CaptureEnded());
    EXPECT_FALSE(engine.InputGone()) << "the microphone is still there";
    engine.SetStopPosition(2);
    ASSERT_EQ(engine.StopRecording(), 1);
    ExpectVoiceKept(owner.WaitForCommand(1));

    const auto pcm = MixAgain();
    // The take holds the second that was kept, less the shift's 200 ms.
    EXPECT_NEAR(double(pcm.size()) / 2 / kRate, 0.8, 0.1);
    const std::string warning = engine.PopTakeWarning();
    EXPECT_EQ(warning.rfind(rectext::kDataFolder + data.Path() + " took no more of the recording 1.0 seconds into "
                                                                 "the song",
                            0),
              0u)
        << warning;
}

TEST_F(AFullDataFolder, AtTheMixKeepsTheVoiceAndMixesItOnceThereIsRoom) {
    engine.SetSongPath(song.c_str());
    ASSERT_EQ(engine.StartRecording(&owner, 128, 0), 1) << engine.GetFailureText();
    engine.SetStartOffset(0);
    ASSERT_TRUE(microphone->WaitUntilFed(30000));
    // The whole voice is on the disk before the folder fills.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CaptureBytes() >= 46 + 2 * kSecondBytes; }, 30000));
    ASSERT_TRUE(folder.Fill(100000));
    engine.SetStopPosition(2);
    ASSERT_EQ(engine.StopRecording(), 1);
    ExpectVoiceKept(owner.WaitForCommand(0));
    // What the mix needs is told, more than what the folder has.
    EXPECT_NE(engine.GetFailureText().find("mixing the take needs about "), std::string::npos);

    // Asked again too soon, it fails the same way and keeps the voice.
    const size_t before = owner.CommandCount();
    ASSERT_EQ(engine.Remix(), 1);
    ExpectVoiceKept(owner.WaitForCommand(before));

    const auto pcm = MixAgain();
    EXPECT_NEAR(double(pcm.size()) / 2 / kRate, 1.8, 0.1);
    EXPECT_TRUE(engine.PopTakeWarning().empty());
}

TEST_F(AFullDataFolder, AKeptTakeThatIsDroppedLeavesNothing) {
    engine.SetSongPath(song.c_str());
    ASSERT_EQ(engine.StartRecording(&owner, 128, 0), 1) << engine.GetFailureText();
    ASSERT_TRUE(microphone->WaitUntilFed(30000));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CaptureBytes() >= 46 + 2 * kSecondBytes; }, 30000));
    ASSERT_TRUE(folder.Fill(100000));
    engine.SetStopPosition(2);
    ASSERT_EQ(engine.StopRecording(), 1);
    ASSERT_EQ(owner.WaitForCommand(0), ID_CMD_RECORDING_FAILED);
    ASSERT_TRUE(engine.CanMixAgain());
    engine.DropTake();
    EXPECT_FALSE(engine.CanMixAgain());
    EXPECT_EQ(engine.Remix(), 0) << "no take to mix";
    for (const char* name : {recfile::kCache, recfile::kParseMp3, recfile::kTmpWav, recfile::kMixCache,
                             recfile::kCacheMp3})
        EXPECT_FALSE(FileExists(Work(name))) << name;
}
