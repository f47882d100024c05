// kvoplay through a private sound server that goes away while it plays, as
// a desktop's does when it crashes or is restarted: the tool says so and
// ends with status 1 instead of waiting for ever.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kvostudio/folders.h"
#include "tests/support/child_process.h"
#include "tests/support/mp3_maker.h"
#include "tests/support/sound_server.h"
#include "tests/support/temp_files.h"

using testing::HasSubstr;

namespace {

class KvoplayUnderServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        tool = GetProgramFolder() + "kvoplay";
        ASSERT_TRUE(testsupport::FileExists(tool)) << tool;
        if (!server.Start({}))
            GTEST_SKIP() << server.Why();
    }
    // Starts kvoplay on a song of `seconds` and waits until its clock has
    // passed the first second.
    bool PlayUntilASecondIsHeard(double seconds)
    {
        const std::string song = dir.File("song.mp3");
        testsupport::WriteFile(song, testsupport::MakeMp3(testsupport::MakeTone(44100, 2, seconds, 440, 0.3)));
        std::vector<std::string> env = server.ClientEnv();
        env.push_back("SDL_AUDIODRIVER=pulseaudio");
        return run.Start({tool, song}, env) && run.WaitForOutputText("00:01 /", 30000);
    }

    std::string tool;
    testsupport::TempDir dir;
    testsupport::PrivateSoundServer server;
    testsupport::ChildProcess run;
};

}  // namespace

TEST_F(KvoplayUnderServer, EndsWithAMessageWhenTheServerIsKilled)
{
    ASSERT_TRUE(PlayUntilASecondIsHeard(20.0)) << run.Err();
    server.Kill();
    const std::optional<int> code = run.Wait(5000);
    ASSERT_TRUE(code) << "kvoplay still runs 5 s after the server went away";
    EXPECT_EQ(*code, 1);
    EXPECT_THAT(run.Err(), HasSubstr("the sound server went away")) << run.Err();
    // Where the listener was when it went.
    const size_t at = run.Err().find("stopped at 00:0");
    ASSERT_NE(at, std::string::npos) << run.Err();
    const char second = run.Err()[at + 15];
    EXPECT_TRUE(second >= '1' && second <= '3') << run.Err();
}

TEST_F(KvoplayUnderServer, EndsWithAMessageWhenItsOutputIsRemoved)
{
    ASSERT_TRUE(PlayUntilASecondIsHeard(20.0)) << run.Err();
    // The only output goes: the server has nowhere to play the song.
    ASSERT_TRUE(server.Pactl({"unload-module", "module-null-sink"})) << "the speakers could not be removed";
    const std::optional<int> code = run.Wait(5000);
    ASSERT_TRUE(code) << "kvoplay still runs 5 s after its output went away";
    EXPECT_EQ(*code, 1);
    EXPECT_THAT(run.Err(), HasSubstr("the output it played to went away")) << run.Err();
}
