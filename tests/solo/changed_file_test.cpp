// A plain MP3 file cut to nothing right after the one-stream player opened
// it: everything the player does afterwards (its tag, a seek through the
// table of contents, the frame index of reverse play, the play itself)
// goes by the song as it was opened.

#include <unistd.h>

#include "mp3file/src/soloplayer.h"
#include "tests/player/player_fixture.h"
#include "tests/support/id3_builder.h"
#include "tests/support/pcm_maker.h"
#include "tests/support/wait_until.h"

using namespace playertest;

namespace {

class AnOpenedFile : public SimulatedDevice {
protected:
    // Plays from where the player stands to the end; what the device got.
    std::vector<uint8_t> PlayToEnd(CSoloPlayer* player)
    {
        sim->ClearRecorded();
        EXPECT_EQ(player->Play(), 1) << player->GetError();
        EXPECT_TRUE(testsupport::WaitUntil(
            [&] {
                MP3_STATUS status{};
                return player->GetStatus(&status) && status.fStop == 1;
            },
            60000));
        return sim->Recorded();
    }
    testsupport::TempDir dir;
};

struct Released {
    CSoloPlayer* p = CreateSoloPlayer();
    ~Released() { p->Release(); }
};

}  // namespace

TEST_F(AnOpenedFile, CutToNothingIsStillTheSongItWasForTagsSeeksReverseAndPlay)
{
    testsupport::Mp3Options vbr;
    vbr.vbr = true;
    auto bytes = testsupport::Id3v2Builder(3).Text("TIT2", testsupport::Id3Text::Latin1, "As Opened").Build();
    const auto tone = ToneMp3(700, 2.0, 0.5, 44100, vbr);
    bytes.insert(bytes.end(), tone.begin(), tone.end());
    const std::string path = dir.File("song.mp3");
    testsupport::WriteFile(path, bytes);

    Released whole;
    ASSERT_EQ(whole.p->Open_Mp3File(path.c_str(), 500, 0, 0), 1) << whole.p->GetError();
    const auto expected = PlayToEnd(whole.p);
    ASSERT_GT(expected.size(), 4u * 44100);

    Released cut;
    ASSERT_EQ(cut.p->Open_Mp3File(path.c_str(), 500, 0, 0), 1) << cut.p->GetError();
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    ID3_INFO tag{};
    ASSERT_EQ(cut.p->LoadID3(2, &tag), 1);
    EXPECT_STREQ(tag.Title, "As Opened");
    MP3_TIME at{};
    at.ms = 1500;
    EXPECT_EQ(cut.p->Seek(TIME_FORMAT_MS, &at, SONG_BEGIN), 1) << cut.p->GetError();
    EXPECT_EQ(cut.p->ReverseMode(1), 1) << cut.p->GetError();
    const auto backwards = PlayToEnd(cut.p);
    EXPECT_GT(backwards.size(), 4u * 44100) << "a second and a half, played backwards";
    EXPECT_EQ(cut.p->ReverseMode(0), 1);
    at.ms = 0;
    EXPECT_EQ(cut.p->Seek(TIME_FORMAT_MS, &at, SONG_BEGIN), 1) << cut.p->GetError();
    const auto forwards = PlayToEnd(cut.p);
    EXPECT_EQ(forwards.size(), expected.size());
    EXPECT_NEAR(testsupport::MiddleToneAmplitude(forwards, 0, 700), 0.5 * 32768, 0.03 * 32768);
}
