// kvorecord end to end through SDL's disk driver: the song plays into a
// file, the microphone is read from a file, and the finished MP3 has the
// voice where the settings put it.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "kvostudio/folders.h"
#include "kvostudio/settings.h"
#include "platform/audio/sdl_output.h"
#include "tests/recording/recording_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/command_output.h"
#include "tests/support/kvo_writer.h"
#include "tests/support/mp3_maker.h"
#include "tests/support/small_file_system.h"
#include "tests/support/temp_files.h"

using namespace rectest;

namespace {

// Runs kvorecord with SDL's disk driver, so the song is played into speaker.raw and the microphone
// is read from microphone.raw, both in the test's data folder; each test writes the song and the
// microphone file before starting the tool.
class Kvorecord : public RecordingTest {
protected:
    void SetUp() override {
        // Without the disk driver none of these tests can run, so they are skipped rather than
        // failed.
        if (!platform::audio::SdlHasAudioDriver("disk")) GTEST_SKIP() << "this SDL has no 'disk' audio driver";
        tool = GetProgramFolder() + "kvorecord";
        // A missing binary would otherwise show up later as a confusing launch or exit-code
        // failure.
        ASSERT_TRUE(testsupport::FileExists(tool)) << tool;
        // All three variables must be set before the tool starts; SDL_DISKAUDIOFILE receives what
        // is played and SDL_DISKAUDIOFILEIN is read as the capture.
        data.Env().Set("SDL_AUDIODRIVER", "disk");
        data.Env().Set("SDL_DISKAUDIOFILE", data.File("speaker.raw"));
        data.Env().Set("SDL_DISKAUDIOFILEIN", data.File("microphone.raw"));
    }
    std::string tool;
};

}  // namespace

TEST_F(Kvorecord, RecordsASongWithTheVoiceAtTheStoredShift) {
    const std::string song = data.File("song.kvo");
    // A 2 s song whose 600 Hz burst starts at 0.8 s; the microphone's 2500 Hz burst starts at 1.0
    // s.
    WriteSong(song, BurstPcm(2.0, 0.8, 0.4, 600));
    // Longer than the song: the capture runs until the song has ended.
    testsupport::WriteFile(data.File("microphone.raw"), PcmBytes(BurstPcm(3.0, 1.0, 0.4, 2500)));
    // The effect of this stored bitrate choice is checked below against ffprobe's report of
    // 192000.
    ASSERT_TRUE(WriteConfigInt(config::kGeneral, config::kBitrate, 1));
    // A shift of -200 ms moves the voice earlier: the microphone burst at 1.0 s lands at 1.0 − 0.2
    // = 0.8 s, on the song's burst, and the 2.0 s take shrinks to 1.8 s.
    SetConfig(config::kVoiceShift, -200);

    const std::string out = data.File("take.mp3");
    // A falsy CommandOutput means the run failed.
    if (!testsupport::CommandOutput({tool, song, out})) {
        // Once more, for what it says on standard error.
        const auto said = testsupport::CommandOutput({"sh", "-c", "\"$0\" \"$1\" \"$2\" 2>&1; true", tool, song, out});
        FAIL() << "kvorecord failed: " << said.value_or("");
    }
    const auto pcm = DecodeWithMpg123(out);
    ASSERT_FALSE(pcm.empty());
    EXPECT_NEAR(ToneOnset(pcm, 0, 600), 0.8, 0.05);
    EXPECT_NEAR(ToneOnset(pcm, 1, 2500), 0.8, 0.05);
    // The decoded PCM is interleaved stereo, so samples / 2 / 44100 gives seconds.
    EXPECT_NEAR(double(pcm.size()) / 2 / 44100, 1.8, 0.3) << "the take ends with the song, 200 ms shorter";
    const auto bitrate = testsupport::CommandOutput(
        {"ffprobe", "-v", "error", "-show_entries", "stream=bit_rate", "-of", "csv=p=0", out});
    // ffprobe may be missing; the bitrate is checked only when it ran.
    if (bitrate) {
        EXPECT_EQ(*bitrate, "192000\n");
    }
    // 44100 × 4 bytes is one second of 16-bit stereo, so the speaker file must hold more than a
    // second of played sound.
    EXPECT_GT(std::filesystem::file_size(data.File("speaker.raw")), 44100u * 4) << "the song was played";
}

TEST_F(Kvorecord, TheTakeLastsAsLongAsTheLongerOfTheSongsStreams) {
    // The container pads the shorter stream's pieces with zero bytes.
    struct Case {
        const char* name;
        double accompaniment, vocal;
    };
    // Each stream in turn is the longer one (3 s against 1 s); the take must follow the longer one
    // either way.
    for (const Case& c : {Case{"short vocal", 3.0, 1.0}, Case{"short accompaniment", 1.0, 3.0}}) {
        SCOPED_TRACE(c.name);
        testsupport::KvoContent content;
        content.tag = testsupport::MakeKvoTag({"Song", "Singer", u"", "", {}});
        content.head = {1, 2, 3, 4};
        content.stream1 = testsupport::MakeMp3(BurstPcm(c.accompaniment, 0.2, c.accompaniment - 0.4, 600));
        content.stream2 = testsupport::MakeMp3(testsupport::MakeTone(kRate, 2, c.vocal, 1000, 0.3));
        // Small pieces make the 1 s stream run out well before the 3 s one.
        content.pieceSize = 3000;
        const std::string song = data.File("song.kvo");
        testsupport::WriteFile(song, testsupport::WriteKvo(content));
        testsupport::WriteFile(data.File("microphone.raw"), PcmBytes(BurstPcm(4.0, 1.0, 0.4, 2500)));
        SetConfig(config::kVoiceShift, -200);

        const std::string out = data.File("take.mp3");
        ASSERT_TRUE(testsupport::CommandOutput({tool, song, out}));
        const auto pcm = DecodeWithMpg123(out);
        // 3.0 s for the longer stream minus the 200 ms shift gives 2.8 s.
        EXPECT_NEAR(double(pcm.size()) / 2 / kRate, 2.8, 0.3) << "the whole song, 200 ms shorter";
        // The disk driver writes whole device buffers, and its silence
        // until the song's end has been seen.
        const double played = double(std::filesystem::file_size(data.File("speaker.raw"))) / 4 / kRate;
        EXPECT_GT(played, 3.0 - 0.15) << "the whole song was played";
        EXPECT_LT(played, 3.0 + 0.6) << "and nothing after it";
    }
}

TEST_F(Kvorecord, AFailureIsAnExitCodeWithThePathAndTheReasonAndNoFile) {
    const std::string out = data.File("take.mp3");
    // The case below names this file a damaged container.
    testsupport::WriteFile(data.File("damaged.kvo"), {'K', 'V', 'O', 'F', 'I', 'L', 1, 0, 9, 9, 9, 9});
    testsupport::WriteFile(data.File("empty.kvo"), {});
    struct Case {
        std::string song;
        const char* reason;
    };
    // A sound MP3 is no song to record over: the tool says what it takes.
    testsupport::WriteFile(data.File("tune.mp3"), testsupport::MakeMp3(testsupport::MakeTone(kRate, 2, 1.0, 440, 0.3)));
    // Every case must exit with 1 and print "kvorecord: <path>: <reason>" on one line.
    for (const Case& c : {Case{data.File("missing.kvo"), "file not found"},
                          Case{data.File("damaged.kvo"), "damaged container"},
                          Case{data.File("empty.kvo"), "empty file"},
                          Case{data.File("tune.mp3"), "an MP3 file; kvorecord records over .kvo songs"}}) {
        testsupport::ChildProcess run;
        ASSERT_TRUE(run.Start({tool, c.song, out}));
        EXPECT_EQ(run.Wait(30000), 1);
        EXPECT_NE(run.Err().find("kvorecord: " + c.song + ": " + c.reason + "\n"), std::string::npos) << run.Err();
    }
    // Running with no arguments at all must also fail.
    EXPECT_FALSE(testsupport::CommandOutput({tool}));
    // Checked after all four cases: none of them left an output file behind.
    EXPECT_FALSE(testsupport::FileExists(out));
}

TEST_F(Kvorecord, CtrlCOrKillDuringATakeLeavesTheOldFileOrNoneAndNoWorkFilesAndSaysWhich) {
    const std::string song = data.File("song.kvo");
    // A 30 s song keeps the take running well past the moment the signal is sent.
    WriteSong(song, BurstPcm(30.0, 0.8, 0.4, 600));
    testsupport::WriteFile(data.File("microphone.raw"), PcmBytes(BurstPcm(30.0, 1.0, 0.4, 2500)));
    const std::string out = data.File("take.mp3");
    const std::vector<uint8_t> old = {'a', 'n', ' ', 'o', 'l', 'd', ' ', 't', 'a', 'k', 'e'};
    // Over an old take, then where there was none: the message says which.
    // A closed terminal (SIGHUP) ends it as kill does.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // SIGTERM and SIGHUP run over an existing take; SIGINT runs where none exists, so both
        // messages are checked.
        const bool hadOld = signal != SIGINT;
        if (hadOld)
            testsupport::WriteFile(out, old);
        else
            std::filesystem::remove(out);
        testsupport::ChildProcess run;
        ASSERT_TRUE(run.Start({tool, song, out}));
        // Two seconds of the voice are on the disk.
        const std::string capture = Work(recfile::kCache);
        ASSERT_TRUE(run.WaitForOutput(
            [&](const std::string&, const std::string&) {
                std::error_code error;
                const auto size = std::filesystem::file_size(capture, error);
                // 2 × kRate × 4 bytes is two seconds of 16-bit stereo, so the signal only arrives
                // mid-take.
                return !error && size >= 2u * kRate * 4;
            },
            20000))
            << run.Err();
        const auto begin = std::chrono::steady_clock::now();
        run.Signal(signal);
        // The tool has two seconds to clean up and exit after the signal.
        const auto code = run.Wait(2000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ASSERT_TRUE(code.has_value()) << "still running after " << seconds << " s";
        std::printf("signal %d: kvorecord ended %.3f s after it\n", signal, seconds);
        EXPECT_GE(*code, 1) << "ended by the signal instead of ending on its own: " << run.Err();
        // The "stopped" line is required for all three signals.
        EXPECT_TRUE(run.WaitForOutputText("kvorecord: stopped", 5000)) << run.Err();
        if (hadOld) {
            // The old take must be byte for byte unchanged.
            EXPECT_EQ(testsupport::ReadFile(out), old);
            EXPECT_NE(run.Err().find(out + " was left as it was"), std::string::npos) << run.Err();
        } else {
            EXPECT_FALSE(testsupport::FileExists(out));
            EXPECT_NE(run.Err().find(out + " was not written"), std::string::npos) << run.Err();
            // Where no file existed, the message must not claim one was left.
            EXPECT_EQ(run.Err().find("left as it was"), std::string::npos) << run.Err();
        }
        // Every work file is removed on a stopped take, not only the capture.
        for (const char* name : {recfile::kCache, recfile::kOriginKvo, recfile::kParseMp3, recfile::kTmpWav,
                                 recfile::kMixCache, recfile::kCacheMp3})
            EXPECT_FALSE(testsupport::FileExists(Work(name))) << name;
        // Nor the new file that was to take OUT's place.
        for (const auto& entry : std::filesystem::directory_iterator(data.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".take.mp3.", 0), std::string::npos) << entry.path();
    }
}

namespace {

// Runs the shell script in a mount namespace of its own, where it may mount
// file systems that vanish with it; nothing when this user cannot.
std::optional<std::pair<int, std::string>> InPrivateMounts(const std::string& script,
                                                            const std::vector<std::string>& args) {
    // Returns nothing unless the user is root, unshare exists and a trial unshare succeeds, so
    // callers can skip or check only where mounting is possible.
    if (geteuid() != 0 || !testsupport::HaveTool("unshare") ||
        !testsupport::CommandOutput({"unshare", "-m", "--propagation", "private", "true"}))
        return std::nullopt;
    // With sh -c, the word after the script becomes $0, so the caller's args arrive as $1, $2 and
    // so on; in the read-only case below $1 is the folder, $2 the tool and $3 the song.
    std::vector<std::string> argv = {"/usr/bin/env", "unshare", "-m", "--propagation", "private", "sh", "-c",
                                     script, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildProcess child;
    if (!child.Start(argv)) return std::nullopt;
    // A run still going after 60 s counts as nothing.
    const auto code = child.Wait(60000);
    if (!code) return std::nullopt;
    // The rest of the child's output is gathered after it exits, and stdout and stderr are
    // returned together for the caller to search.
    child.CollectRest(10000);
    return std::make_pair(*code, child.Out() + child.Err());
}

}  // namespace

TEST_F(Kvorecord, ATargetThatCannotBeWrittenIsRefusedBeforeAnythingIsRecorded) {
    const std::string song = data.File("song.kvo");
    WriteSong(song, BurstPcm(4.0, 0.8, 0.4, 600));
    testsupport::WriteFile(data.File("microphone.raw"), PcmBytes(BurstPcm(1.0, 0.5, 0.2, 2500)));
    const auto songBytes = testsupport::ReadFile(song);
    // A folder whose name looks like an MP3 target.
    std::filesystem::create_directory(data.File("a folder.mp3"));
    testsupport::TempDir readOnly;

    struct Case {
        std::string out;
        std::string said;
    };
    std::vector<Case> cases = {{data.File("missing/take.mp3"), "does not exist"},
                               {data.File("a folder.mp3"), "is a folder"},
                               {song, "is the song itself"}};
    // Root ignores directory permissions, so the permission case is added only for other users.
    if (geteuid() != 0) {
        chmod(readOnly.Path().c_str(), 0555);
        cases.push_back({readOnly.File("take.mp3"), "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        testsupport::ChildProcess tool;
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(tool.Start({this->tool, song, c.out}));
        const auto code = tool.Wait(30000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (code) tool.CollectRest(10000);
        EXPECT_EQ(code, 1);
        EXPECT_NE(tool.Err().find(c.said), std::string::npos) << tool.Err();
        // Refusing must happen up front: the song is 4 s long, and the limit is 3 s.
        EXPECT_LT(seconds, 3.0) << "refused without playing the 4 s song";
        // Also the check that nothing was recorded: the speaker file only appears once SDL plays.
        EXPECT_FALSE(testsupport::FileExists(data.File("speaker.raw"))) << "nothing was played";
        // The song must survive even when it is named as the output.
        EXPECT_EQ(testsupport::ReadFile(song), songBytes);
    }
    // Write permission is restored once the cases have run.
    chmod(readOnly.Path().c_str(), 0755);

    // As the superuser no permission stops a write: a read-only mount does.
    const auto mounted = InPrivateMounts("mount -t tmpfs -o ro,size=64k tmpfs \"$1\" && exec \"$2\" \"$3\" \"$1/take.mp3\"",
                                         {readOnly.Path(), this->tool, song});
    // For other users InPrivateMounts returns nothing at once, so only root checks the mount.
    if (geteuid() == 0) {
        ASSERT_TRUE(mounted.has_value()) << "no private mount namespace";
        EXPECT_EQ(mounted->first, 1);
        EXPECT_NE(mounted->second.find("Read-only file system"), std::string::npos) << mounted->second;
        EXPECT_FALSE(testsupport::FileExists(data.File("speaker.raw")));
    }
}

TEST_F(Kvorecord, ATakeThatDoesNotFitLeavesTheOldFileWholeAndKeepsTheTake) {
    const std::string song = data.File("song.kvo");
    WriteSong(song, BurstPcm(2.0, 0.8, 0.4, 600));
    testsupport::WriteFile(data.File("microphone.raw"), PcmBytes(BurstPcm(3.0, 1.0, 0.4, 2500)));
    const std::string old = data.File("old take.mp3");
    std::vector<uint8_t> oldBytes(20000);
    // A non-zero pattern, so cmp notices any byte that was changed.
    for (size_t i = 0; i < oldBytes.size(); ++i) oldBytes[i] = uint8_t(i * 7);
    testsupport::WriteFile(old, oldBytes);

    // A small file system holding the old take, with room for little else.
    testsupport::TempDir small;
    // 65536 − 20000 − 36000 leaves about 9.5 KB on the 64 KB tmpfs, less after page rounding. Exit
    // 99 marks a failed mount. OLD-FILE-WHOLE is printed only if the old take is intact, and ls
    // shows every name left in the folder.
    const std::string script =
        "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 99\n"
        "cp \"$2\" \"$1/take.mp3\"\n"
        "head -c 36000 /dev/zero > \"$1/filler\"\n"
        "\"$3\" \"$4\" \"$1/take.mp3\"; rc=$?\n"
        "cmp -s \"$2\" \"$1/take.mp3\" && echo OLD-FILE-WHOLE\n"
        "ls -A \"$1\" | tr '\\n' ' '; echo\n"
        "exit $rc\n";
    const auto ran = InPrivateMounts(script, {small.Path(), old, tool, song});
    if (!ran) GTEST_SKIP() << "no private mount namespace for a small file system";
    // 99 comes from the script, not the tool: the mount failed.
    ASSERT_NE(ran->first, 99) << ran->second;
    EXPECT_EQ(ran->first, 1) << ran->second;
    EXPECT_NE(ran->second.find("OLD-FILE-WHOLE"), std::string::npos) << ran->second;
    EXPECT_NE(ran->second.find("No space left on device (the take needs "), std::string::npos) << ran->second;
    // ls -A prints the names sorted and space-separated, so exactly "filler take.mp3 " means no
    // temporary file remained.
    EXPECT_NE(ran->second.find("filler take.mp3 \n"), std::string::npos) << "no new file left beside it: " << ran->second;
    // The encoded take stays in the work folder, outside the small mount, so it is not lost.
    EXPECT_GT(std::filesystem::file_size(Work(recfile::kCacheMp3)), 0u) << "the take is kept";
    // Only the take the message names: the voice and the mix went with the
    // rest of the work.
    for (const char* name :
         {recfile::kCache, recfile::kOriginKvo, recfile::kParseMp3, recfile::kTmpWav, recfile::kMixCache})
        EXPECT_FALSE(testsupport::FileExists(Work(name))) << name;
}

TEST_F(Kvorecord, AFileSizeLimitIsAMessageNotASilentEnd) {
    const std::string song = data.File("song.kvo");
    WriteSong(song, BurstPcm(2.0, 0.8, 0.4, 600));
    testsupport::WriteFile(data.File("microphone.raw"), PcmBytes(BurstPcm(3.0, 1.0, 0.4, 2500)));
    if (!testsupport::HaveTool("prlimit")) GTEST_SKIP() << "prlimit missing";
    // The capture outgrows the limit first: its write fails and says so.
    testsupport::ChildProcess limited;
    // 100000 bytes is less than the capture of a few seconds of 16-bit stereo needs.
    ASSERT_TRUE(limited.Start({"/usr/bin/env", "prlimit", "--fsize=100000", tool, song, data.File("take.mp3")}));
    const auto code = limited.Wait(60000);
    if (code) limited.CollectRest(10000);
    // The tool must exit with code 1 and print a message rather than end silently.
    EXPECT_EQ(code, 1) << limited.Err();
    EXPECT_NE(limited.Err().find("kvorecord: "), std::string::npos) << limited.Err();
}

TEST_F(Kvorecord, MonoAndOtherRateSongsAreMixedWithTheirBurstsInPlace) {
    testsupport::WriteFile(data.File("microphone.raw"), PcmBytes(BurstPcm(3.0, 1.0, 0.4, 2500)));
    SetConfig(config::kVoiceShift, -200);
    struct Case {
        int rate;
        int channels;
    };
    std::optional<std::pair<double, double>> stereo;
    // The first case, 44.1 kHz stereo, is the reference the other two must match.
    for (const Case c : {Case{44100, 2}, Case{44100, 1}, Case{48000, 2}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channel(s)");
        // 0.8 s silence, then a 0.4 s 600 Hz tone, then 0.8 s silence, built at each case's own
        // rate and channel count.
        testsupport::Pcm pcm = testsupport::MakeSilence(c.rate, c.channels, 0.8);
        pcm = testsupport::Concat(pcm, testsupport::MakeTone(c.rate, c.channels, 0.4, 600, 0.4));
        pcm = testsupport::Concat(pcm, testsupport::MakeSilence(c.rate, c.channels, 0.8));
        const std::string song = data.File("song.kvo");
        WriteSong(song, pcm);
        const std::string out = data.File("take.mp3");
        testsupport::ChildProcess run;
        ASSERT_TRUE(run.Start({tool, song, out}));
        const auto code = run.Wait(60000);
        ASSERT_EQ(code, 0) << run.Err();
        const auto decoded = DecodeWithMpg123(out);
        ASSERT_FALSE(decoded.empty());
        // The onset of the song's burst and of the voice's burst, each on one channel.
        const std::pair<double, double> at{ToneOnset(decoded, 1, 600), ToneOnset(decoded, 0, 2500)};
        if (!stereo) {
            stereo = at;
            continue;
        }
        // Each onset must land within 10 ms of the reference, so resampling or upmixing shifts
        // nothing.
        EXPECT_NEAR(at.first, stereo->first, 0.01);
        EXPECT_NEAR(at.second, stereo->second, 0.01);
    }
}

TEST_F(Kvorecord, AFullDataFolderKeepsTheVoiceAndWritesTheTakeOnceThereIsRoom) {
    // The data folder on a small file system of its own; the song, the
    // sound files and OUT lie elsewhere.
    testsupport::TempDir small;
    // A 4 MiB file system (4 << 20 bytes) becomes the data folder through KVO_DATA_DIR; the song,
    // the sound files and OUT stay in the test's own folder.
    testsupport::SmallFileSystem folder;
    if (!folder.Mount(small.Path(), 4u << 20)) GTEST_SKIP() << "no small file system: " << folder.Why();
    data.Env().Set("KVO_DATA_DIR", small.Path());
    const testsupport::Pcm music = BurstPcm(3.0, 0.8, 0.4, 600);
    const std::string song = data.File("song.kvo");
    WriteSong(song, music);
    // The size of the accompaniment MP3 is the base of the free space each case allows, since that
    // data is written into the folder first.
    const uint64_t accompaniment = testsupport::MakeMp3(music).size();
    testsupport::WriteFile(data.File("microphone.raw"), PcmBytes(BurstPcm(4.0, 0.3, 0.4, 2500)));
    const std::string out = data.File("take.mp3");
    // The message the tool must print whenever the data folder runs out of room.
    const std::string folderFull = "kvorecord: " + std::string(rectext::kDataFolder) + small.Path() + " is full";

    struct Case {
        const char* where;
        uint64_t free;
        double length;   // of the take written
    };
    // Room for a second of the voice; for all of it but not for the mix.
    for (const Case& c :
         {Case{"the capture", accompaniment + 250000, 0.8}, Case{"the mix", accompaniment + 800000, 2.8}}) {
        SCOPED_TRACE(c.where);
        std::filesystem::remove(out);
        ASSERT_TRUE(folder.Fill(c.free));
        testsupport::ChildProcess run;
        ASSERT_TRUE(run.Start({tool, song, out}));
        // When the folder fills, the tool waits instead of exiting, so the test checks the
        // messages and files while it waits.
        ASSERT_TRUE(run.WaitForOutputText("waiting for room", 60000)) << run.Err();
        EXPECT_NE(run.Err().find(folderFull), std::string::npos) << run.Err();
        EXPECT_NE(run.Err().find(rectext::kVoiceKept), std::string::npos) << run.Err();
        EXPECT_EQ(run.Err().find("successfully"), std::string::npos) << run.Err();
        // The voice recorded so far stays in the full folder.
        EXPECT_TRUE(testsupport::FileExists(small.File(recfile::kCache))) << "the voice is gone";
        EXPECT_FALSE(testsupport::FileExists(out));

        // Once space is freed, the waiting tool must finish with code 0.
        folder.MakeRoom();
        ASSERT_EQ(run.Wait(60000), 0) << run.Err();
        run.CollectRest(10000);
        const auto pcm = DecodeWithMpg123(out);
        EXPECT_NEAR(double(pcm.size()) / 2 / kRate, c.length, 0.3);
        EXPECT_GT(ToneLevel(pcm, 0, 2500, 0.1, 0.4), 100.0) << "the voice is not in the take";
        // A long take must also hold the song; a short one must say the recording stopped early.
        if (c.length > 1)
            EXPECT_GT(ToneLevel(pcm, 0, 600, 0.8, 1.1), 100.0) << "the song is not in the take";
        else
            EXPECT_NE(run.Err().find("took no more of the recording"), std::string::npos) << run.Err();
        // After success, no work file is left in the data folder.
        for (const char* name : {recfile::kCache, recfile::kParseMp3, recfile::kTmpWav, recfile::kMixCache,
                                 recfile::kCacheMp3})
            EXPECT_FALSE(testsupport::FileExists(small.File(name))) << name;
    }

    // Too full to split the song: no take starts, the folder is named and
    // the song is not blamed; with room, the next run records.
    std::filesystem::remove(out);
    std::filesystem::remove(data.File("speaker.raw"));
    // With no room at all, even splitting the song fails; the folder must be named and not the
    // song.
    ASSERT_TRUE(folder.Fill(0));
    testsupport::ChildProcess refused;
    ASSERT_TRUE(refused.Start({tool, song, out}));
    EXPECT_EQ(refused.Wait(30000), 1);
    refused.CollectRest(10000);
    EXPECT_NE(refused.Err().find(folderFull), std::string::npos) << refused.Err();
    EXPECT_EQ(refused.Err().find(rectext::kSongUnreadable), std::string::npos) << refused.Err();
    // The refusal comes before anything is played.
    EXPECT_FALSE(testsupport::FileExists(data.File("speaker.raw"))) << "nothing was played";
    folder.MakeRoom();
    // The same song records once the room is back.
    ASSERT_TRUE(testsupport::CommandOutput({tool, song, out}));
    EXPECT_GT(ToneLevel(DecodeWithMpg123(out), 0, 2500, 0.1, 0.4), 100.0);
}
