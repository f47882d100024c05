// The sources as the program reads them from a private server: a source
// made from the speakers' monitor is told apart from a microphone by what
// it is made from, and the watch tells of sources that come and go.
#include <atomic>

#include <gtest/gtest.h>

#include "platform/mixer/mixer_backend.h"
#include "platform/soundserver/sound_server.h"
#include "tests/support/sound_server.h"
#include "tests/support/wait_until.h"

namespace {

namespace ss = platform::soundserver;
using testsupport::PrivateSoundServer;

class SourcesUnderServer : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.Start({{"mic", "Pipe Microphone"}}))
            GTEST_SKIP() << server.Why();
        server.UseInThisProcess();
    }

    // The index of the source of that name in a fresh snapshot; -1 for none.
    int IndexOf(const std::string& name)
    {
        ss::Snapshot snapshot;
        if (!ss::ReadSnapshot(snapshot))
            return -1;
        for (size_t i = 0; i < snapshot.sources.size(); ++i)
            if (snapshot.sources[i].name == name)
                return int(i);
        return -1;
    }

    PrivateSoundServer server;
};

}  // namespace

TEST_F(SourcesUnderServer, ASourceMadeFromTheSpeakersMonitorHearsThePlayback)
{
    ASSERT_TRUE(server.AddEars("echo", "Echo Mic"));
    ASSERT_TRUE(server.Pactl({"load-module", "module-remap-source", "source_name=echo2", "master=echo"}));
    ASSERT_TRUE(server.Pactl({"load-module", "module-remap-source", "source_name=cleaned", "master=mic"}));
    ss::Snapshot snapshot;
    ASSERT_TRUE(ss::ReadSnapshot(snapshot));
    EXPECT_EQ(snapshot.sources[size_t(IndexOf("echo"))].madeFrom, PrivateSoundServer::kSpeakersMonitor);
    EXPECT_EQ(snapshot.sources[size_t(IndexOf("echo"))].description, "Echo Mic");
    EXPECT_EQ(snapshot.sources[size_t(IndexOf("mic"))].madeFrom, "");

    const std::shared_ptr<platform::MixerBackend> mixer = platform::ServerMixerBackend();
    for (const auto& [name, hears] : {std::pair{PrivateSoundServer::kSpeakersMonitor, true}, {"echo", true},
                                      {"echo2", true}, {"mic", false}, {"cleaned", false}})
        EXPECT_EQ(mixer->IsMonitorDevice(IndexOf(name)), hears) << name;
}

TEST_F(SourcesUnderServer, TheWatchTellsOfASourceThatComesAndOneThatGoes)
{
    std::atomic<int> told{0};
    const std::unique_ptr<ss::SourceWatch> watch = ss::WatchSources([&] { ++told; });
    ASSERT_TRUE(watch);
    const int before = told;
    ASSERT_TRUE(server.AddMicrophone({"plugged", "Plugged Microphone"}));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return told > before; }, 10000));
    EXPECT_GE(IndexOf("plugged"), 0);
    const int added = told;
    ASSERT_TRUE(server.RemoveSource("plugged"));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return told > added; }, 10000));
    EXPECT_EQ(IndexOf("plugged"), -1);
}
