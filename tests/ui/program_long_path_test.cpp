// A later start hands the running copy a song deep in folders, its path
// far longer than a thousand bytes: the copy lists it as any other. A path
// longer than any the system opens is not handed over, and the later start
// says so in its terminal and fails.
#include <sys/stat.h>
#include <unistd.h>

#include "running_program.h"
#include "ui_test_env.h"

TEST(TheProgramHandedALongPath, ListsASongDeepInFoldersAndTheStartTellsOfAPathTooLong)
{
    KVO_REQUIRE_DISPLAY();
    uitest::RunningProgram program;
    const std::string song = program.WriteSongs({"Deep"}, 1.0).front();
    std::string folder = program.Scratch("deep");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    while (folder.size() < 1100) {
        folder += "/" + std::string(200, 'f');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    }
    const std::string deep = folder + "/Deep.kvo";
    ASSERT_EQ(link(song.c_str(), deep.c_str()), 0);
    ASSERT_GT(deep.size(), 1100u);

    ASSERT_TRUE(program.Start({})) << program.Said();
    EXPECT_TRUE(program.StartSecond({"/open", deep})) << program.SecondSaid();
    EXPECT_EQ(program.SecondSaid().find("kvostudio:"), std::string::npos) << program.SecondSaid();
    EXPECT_TRUE(program.WaitForText("play list: " + deep + " read, 00:01", uitest::kWaitMs)) << program.Said();

    const std::string tooLong = folder + "/" + std::string(3000, 'x') + ".kvo";
    EXPECT_FALSE(program.StartSecond({"/play", tooLong}));
    EXPECT_EQ(program.SecondEnded(), 1);
    EXPECT_NE(program.SecondSaid().find("kvostudio: " + tooLong +
                                        ": not handed to the running KVO Studio: the path is longer than any the "
                                        "system opens\n"),
              std::string::npos)
        << program.SecondSaid();
    EXPECT_TRUE(program.Sync());
    EXPECT_EQ(program.Said().find("hand-off: play"), std::string::npos) << program.Said();
    EXPECT_EQ(program.Close(), 0) << program.Said();
}
