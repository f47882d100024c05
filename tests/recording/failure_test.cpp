// A take that cannot become a recording says so: a song that is missing or
// broken, a capture that cannot start, every encoder failure with the
// encoder's own message, and an error inside the worker. None of them
// passes for a success or leaves the progress window shown. A capture the
// file takes no more of ends there and keeps what it holds.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "kvostudio/folders.h"
#include "kvostudio/include/convert/wavetomp3.h"
#include "tests/recording/recording_fixture.h"
#include "tests/support/kvo_writer.h"
#include "tests/support/mp3_maker.h"
#include "tests/support/temp_files.h"

using namespace rectest;
using testsupport::FileExists;

namespace {

// rfind with a start position of 0 can only match at index 0, so this is true exactly when text
// begins with head, and always true for an empty head.
bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// Each test gets its own engine and a scripted microphone installed in SetUp, so counts of
// microphone opens and owner commands start from nothing in every test.
class Failures : public RecordingTest {
protected:
    void SetUp() override {
        InstallMicrophone(PcmBytes(BurstPcm(1.0, 0.3, 0.3, 1000)));
        // With no finish pause, a take reports its end as soon as the worker is done, which keeps
        // the waits below short.
        engine.SetFinishPause(std::chrono::milliseconds(0));
    }

    // The run ended with 33771 after the window was hidden, without a
    // finished recording.
    void ExpectFailedRun(const std::optional<unsigned>& code) {
        // An ASSERT here returns only from this helper, so the calling test carries on after a
        // failed check.
        ASSERT_EQ(code, ID_CMD_RECORDING_FAILED);
        const auto events = owner.Events();
        // Indexing size() - 2 needs at least two events; the "hide" must come just before the last
        // one, so the window was hidden before the run's final event.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[events.size() - 2], "hide");
    }

    CRecordingImpl engine;
};

}  // namespace

// Four songs that must be refused: a missing file, 5000 bytes that are not a container, a
// container whose streams hold no audio frame, and an empty path.
TEST_F(Failures, ASongThatCannotBeMixedIsRefusedBeforeTheMicrophoneOpens) {
    const std::string notAContainer = data.File("plain.kvo");
    testsupport::WriteFile(notAContainer, std::vector<uint8_t>(5000, 0x41));
    testsupport::KvoContent content;
    content.tag = testsupport::MakeKvoTag({"Song", "Artist", u"", "", {}});
    content.head = {1, 2, 3, 4};
    content.stream1.assign(20000, 0x00);   // no MPEG frame anywhere
    content.stream2.assign(20000, 0x00);
    const std::string noAudio = data.File("silent.kvo");
    testsupport::WriteFile(noAudio, testsupport::WriteKvo(content));
    struct Case {
        std::string song;
        const char* text;
    };
    const Case cases[] = {{data.File("no such song.kvo"), rectext::kSongUnreadable},
                          {notAContainer, rectext::kSongUnreadable},
                          {noAudio, rectext::kAccompanimentUndecodable},
                          {"", rectext::kSongUnreadable}};
    // One engine serves every case, so each refusal must leave it ready to refuse the next song in
    // the same way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        engine.SetSongPath(c.song.c_str());
        EXPECT_EQ(engine.StartRecording(&owner, 128, 0), 0);
        EXPECT_EQ(engine.IsRecording(), 0);
        EXPECT_TRUE(StartsWith(engine.GetFailureText(), c.text)) << engine.GetFailureText();
        // The count stays at 1 across all four cases, so no refused song ever reached the
        // microphone.
        EXPECT_EQ(microphone->OpenCount(), 1) << "only the warm-up opened the microphone";
        for (const char* name : {recfile::kCache, recfile::kOriginKvo, recfile::kParseMp3, recfile::kTmpWav})
            EXPECT_FALSE(FileExists(Work(name))) << name;
    }
    // None of the refused songs left a take behind, so there is nothing to mix again.
    EXPECT_EQ(engine.Remix(), 0) << "no take to mix again";
    // Refusals are reported only through GetFailureText, never as commands to the owner.
    EXPECT_EQ(owner.CommandCount(), 0u);
}

TEST_F(Failures, ASplitTheDataFolderCannotWriteIsToldAsAWriteNotBlamedOnTheSong) {
    const std::string song = data.File("song.kvo");
    WriteSong(song, BurstPcm(2.0, 0.3, 0.3, 600));
    // Capping the file size at 8000 bytes makes any write past it fail with EFBIG; SIGXFSZ is
    // ignored so the process is not killed by the signal the limit would send.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    engine.SetSongPath(song.c_str());
    const int started = engine.StartRecording(&owner, 128, 0);
    // The limit and handler are put back right after the call, before any expectation runs.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(started, 0);
    const std::string text = engine.GetFailureText();
    // "File too large" is the system's text for EFBIG, appended after the data folder's path.
    EXPECT_EQ(text, rectext::kSongUnwritable + data.Path() + " (File too large).");
    EXPECT_LE(microphone->OpenCount(), 1) << "at most the warm-up opened the microphone";
}

// The capture backend is scripted to fail when opened and to report one input device, "USB
// headset".
TEST_F(Failures, ACaptureThatCannotOpenNamesTheDeviceOrTheFileAndLeavesNoWorkFile) {
    platform::SimCaptureScript broken;
    broken.openResult = platform::CaptureResult::OpenFailed;
    broken.deviceNames = {"USB headset"};
    platform::InstallCaptureBackend(std::make_shared<platform::SimCaptureBackend>(broken));
    const std::string song = data.File("song.kvo");
    WriteSong(song, BurstPcm(1.0, 0.3, 0.3, 600));
    engine.SetSongPath(song.c_str());
    EXPECT_EQ(engine.StartRecording(&owner, 128, 0), 0);
    EXPECT_EQ(engine.IsRecording(), 0);
    // With no capture running, there is nothing for StopRecording to stop, so it returns 0.
    EXPECT_EQ(engine.StopRecording(), 0);
    const std::string text = engine.GetFailureText();
    EXPECT_TRUE(StartsWith(text, rectext::kNoCapture)) << text;
    EXPECT_NE(text.find("input device \"USB headset\""), std::string::npos) << text;
    EXPECT_NE(text.find(platform::CaptureResultText(platform::CaptureResult::OpenFailed)), std::string::npos)
        << text;
    EXPECT_EQ(owner.CommandCount(), 0u);
    // Only the config and the song may remain: any work file made for the failed take must be
    // gone.
    for (const auto& entry : std::filesystem::directory_iterator(data.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "config.ini" || name == "song.kvo") << name << " was left in the data folder";
    }

    // A work file that cannot be made is told apart from the device.
    InstallMicrophone(PcmBytes(BurstPcm(1.0, 0.3, 0.3, 1000)));
    // A directory sitting at the cache path cannot be opened as a file, so the failure comes from
    // the work file rather than the device.
    std::filesystem::create_directory(Work(recfile::kCache));
    EXPECT_EQ(engine.StartRecording(&owner, 128, 1), 0);
    EXPECT_NE(engine.GetFailureText().find("work file " + Work(recfile::kCache)), std::string::npos)
        << engine.GetFailureText();
    // Removing the directory frees the path again.
    std::filesystem::remove(Work(recfile::kCache));
}

// A first whole take must succeed, so the failure below comes from the file limit and not from the
// engine.
TEST_F(Failures, ACaptureTheFileTakesNoMoreOfEndsThereAndKeepsWhatItHolds) {
    ASSERT_EQ(RecordWhole(engine, "", 1), ID_CMD_RECORDING_DONE) << engine.GetFailureText();
    InstallMicrophone(PcmBytes(BurstPcm(3.0, 0.3, 0.3, 1000)));
    // The header and the first second fit; the second second does not.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // One second of 16-bit stereo at 44100 Hz is 176400 bytes; 300000 holds the header plus one
    // second but not the 352800 bytes of two.
    small.rlim_cur = 300000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    engine.SetSongPath("");
    const int started = engine.StartRecording(&owner, 128, 1);
    // The owner is told to end the take where the file took no more.
    const auto ended = started ? owner.WaitForCommand(1, 30000) : std::nullopt;
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    ASSERT_EQ(started, 1);
    ASSERT_EQ(ended, ID_CMD_RECORDING_INPUT_GONE);
    EXPECT_TRUE(engine.CaptureEnded());
    ASSERT_EQ(engine.StopRecording(), 1);
    // Command 0 was the first take's DONE and command 1 was INPUT_GONE, so the third command,
    // index 2, must be the kept take's DONE.
    ASSERT_EQ(owner.WaitForCommand(2), ID_CMD_RECORDING_DONE) << engine.GetFailureText();
    const std::string warning = engine.PopTakeWarning();
    EXPECT_NE(warning.find("took no more of the recording 1.0 seconds into the song (File too large)"),
              std::string::npos)
        << warning;
    // The second it holds, as the sound card's mix is kept.
    const auto pcm = DecodeWithMpg123(Work(recfile::kCacheMp3));
    // The samples are interleaved stereo, so dividing by 2 and then by the rate gives seconds:
    // about the one second that fit.
    EXPECT_NEAR(double(pcm.size()) / 2 / kRate, 1.0, 0.1);
    EXPECT_GT(ToneLevel(pcm, 0, 1000, 0.35, 0.55), 100.0);
}

// Each case breaks the encoder in its own way: a module that is missing, one without a needed
// function, one whose init fails, one whose encoding fails, and a real encoder whose output path
// is a folder.
TEST_F(Failures, EveryEncoderFailureFailsWithTheEncodersMessage) {
    const std::string bin = GetProgramFolder();
    struct Case {
        std::string module;   // empty: the real one
        bool targetIsFolder;
        const char* text;
    };
    const Case cases[] = {
        {bin + "no_such_lame_enc.so", false, kLameLoadErrorText},
        {bin + "fake_lame_no_close.so", false, kLameFuncErrorText},
        {bin + "fake_lame_init_fails.so", false, rectext::kEncodeFailed},
        {bin + "fake_lame_encode_fails.so", false, rectext::kEncodeFailed},
        {"", true, kLameOpenErrorText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // ScopedEnv restores the variable at the end of each pass, so a fake module never leaks
        // into the next case.
        ScopedEnv env;
        if (!c.module.empty()) env.Set(kLameModuleEnv, c.module);
        if (c.targetIsFolder) {
            std::filesystem::create_directory(Work(recfile::kCacheMp3));
            // A file inside the folder keeps it from being empty.
            testsupport::WriteFile(Work(recfile::kCacheMp3) + "/keep", {1});
        }
        ExpectFailedRun(RecordWhole(engine, "", 1));
        EXPECT_EQ(engine.GetFailureText(), c.text);
        // remove_all clears the folder and its file before the next case.
        std::filesystem::remove_all(Work(recfile::kCacheMp3));
    }
    // And the next take, with the encoder back, succeeds.
    ASSERT_EQ(RecordWhole(engine, "", 1), ID_CMD_RECORDING_DONE);
    // A successful take clears the failure text left by the previous failed case.
    EXPECT_TRUE(engine.GetFailureText().empty());
}

TEST_F(Failures, AnErrorInsideTheWorkerHidesTheWindowAndFails) {
    // Making the owner's log throw raises an error inside the worker, which must be reported as an
    // internal failure.
    owner.log->throwOnTarget = true;
    ExpectFailedRun(RecordWhole(engine, "", 1));
    EXPECT_TRUE(StartsWith(engine.GetFailureText(), rectext::kInternal)) << engine.GetFailureText();
    // Once the throwing is turned off, the same engine must record normally again.
    owner.log->throwOnTarget = false;
    ASSERT_EQ(RecordWhole(engine, "", 1), ID_CMD_RECORDING_DONE) << "the engine is usable again";
}
