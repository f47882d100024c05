// Where a take's voice meets its song, from moments as the sound server
// reports them: readings that wobble by a few milliseconds, a song heard
// only some time after the capture began, a song that stalled while the
// capture ran on, and readings that overstated the capture for a while.
// The mixes use counting signals: the voice's left channel holds its own
// frame index, the accompaniment's right channel its own.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kvostudio/takeplacement.h"

using namespace recmix;

namespace {

constexpr int64_t kMs = 44;   // frames in a millisecond, near enough

// Moments every 70 ms of a song heard from `songStart` frames into the
// take's song, with the capture `lead` frames ahead of it, each reading
// off by up to `wobble` frames either way.
std::vector<TakeMoment> Steady(int64_t fromK, int64_t toK, int64_t lead, int64_t wobble, int64_t songStart = 0)
{
    std::vector<TakeMoment> moments;
    int step = 0;
    for (int64_t k = fromK; k < toK; k += 70 * kMs, ++step) {
        const int64_t off = wobble == 0 ? 0 : (step * 7919) % (2 * wobble + 1) - wobble;
        moments.push_back({songStart + k, k + lead + off});
    }
    return moments;
}

void Append(std::vector<TakeMoment>& to, const std::vector<TakeMoment>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

int16_t Left(const std::vector<uint8_t>& b, int64_t frame) { return int16_t(uint16_t(b[size_t(frame) * 4] | b[size_t(frame) * 4 + 1] << 8)); }
int16_t Right(const std::vector<uint8_t>& b, int64_t frame)
{
    return int16_t(uint16_t(b[size_t(frame) * 4 + 2] | b[size_t(frame) * 4 + 3] << 8));
}

std::vector<uint8_t> Counting(int64_t frames, int channel, int64_t base = 1)
{
    std::vector<uint8_t> bytes(size_t(frames) * 4, 0);
    for (int64_t f = 0; f < frames; ++f) {
        const uint16_t v = uint16_t((f + base) & 0x7FFF);
        bytes[size_t(f) * 4 + 2 * size_t(channel)] = uint8_t(v);
        bytes[size_t(f) * 4 + 2 * size_t(channel) + 1] = uint8_t(v >> 8);
    }
    return bytes;
}

}  // namespace

TEST(TakePlacement, ASteadySongGivesOnePlaceAveragedOverTheWobble)
{
    // Before the song is first heard, it stands at its start while the
    // capture runs: those moments say nothing of the place.
    std::vector<TakeMoment> moments;
    for (int64_t c = 0; c < 400 * kMs; c += 70 * kMs)
        moments.push_back({0, c});
    Append(moments, Steady(3 * kMs, 10000 * kMs, 900, 200));
    const VoicePlacement placement = PlaceVoice(moments, 0);
    EXPECT_EQ(placement.rate, 1.0) << "the wobble is no drift of the clocks";
    const auto& stretches = placement.stretches;
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_EQ(stretches[0].songFrom, 0);
    EXPECT_NEAR(double(stretches[0].voiceAt), 900.0, 40.0);
    // A take that started later in the song counts from there.
    const auto later = PlaceVoice(Steady(3 * kMs, 3000 * kMs, 500, 0, 44100), 44100).stretches;
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].voiceAt, 500);
    EXPECT_EQ(VoiceFrameAt(later, 1000), 1500);
    EXPECT_TRUE(PlaceVoice({}, 0).stretches.empty());
}

TEST(TakePlacement, AStallPutsTheVoiceLaterFromWhereTheSongStoodStill)
{
    // Heard steadily to 5 s, then the song stood still for 80 ms while the
    // capture ran on.
    std::vector<TakeMoment> moments = Steady(3 * kMs, 5000 * kMs, 1000, 150);
    Append(moments, Steady(5000 * kMs, 12000 * kMs, 1000 + 80 * kMs, 150));
    const VoicePlacement placement = PlaceVoice(moments, 0);
    EXPECT_EQ(placement.rate, 1.0);
    const auto& stretches = placement.stretches;
    ASSERT_EQ(stretches.size(), 2u);
    EXPECT_NEAR(double(stretches[1].songFrom), 5000.0 * kMs, 70.0 * kMs);
    EXPECT_NEAR(double(VoiceFrameAt(stretches, 2000 * kMs) - 2000 * kMs), 1000.0, 40.0);
    EXPECT_NEAR(double(VoiceFrameAt(stretches, 9000 * kMs) - 9000 * kMs), 1000.0 + 80 * kMs, 40.0);
    // One stray reading is no stall.
    std::vector<TakeMoment> stray = Steady(3 * kMs, 8000 * kMs, 1000, 0);
    stray[40].captureFrame += 60 * kMs;
    EXPECT_EQ(PlaceVoice(stray, 0).stretches.size(), 1u);
}

TEST(TakePlacement, ReadingsThatOverstatedTheCaptureGiveWayToLaterOnes)
{
    // The first two seconds' readings put the capture 300 ms further on
    // than the rest do: the capture cannot have fallen back, so the later
    // place holds from the start.
    std::vector<TakeMoment> moments = Steady(3 * kMs, 2000 * kMs, 1000 + 300 * kMs, 100);
    Append(moments, Steady(2000 * kMs, 9000 * kMs, 1000, 100));
    const auto stretches = PlaceVoice(moments, 0).stretches;
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_NEAR(double(stretches[0].voiceAt), 1000.0, 40.0);
}

TEST(TakePlacement, TheMixLastsAsLongAsTheSongWithTheVoiceWhereItWasHeard)
{
    const int64_t frames = 3000;
    const std::vector<uint8_t> voice = Counting(1000, 0);          // runs out early
    const std::vector<uint8_t> accompaniment = Counting(5000, 1);
    // From song frame 0 capture frame 10 meets it; from 500 on, 30 (the
    // song stood still for 20 frames there).
    const std::vector<VoiceStretch> stretches = {{0, 10}, {500, 530}};
    const auto out = MixPlaced(voice.data(), voice.size(), accompaniment.data(), accompaniment.size(), stretches,
                               100, -5, frames, 0.0f);
    ASSERT_EQ(out.size(), size_t(frames) * 4);
    // The voice 5 frames late (a shift of -5): song frame k takes capture
    // frame place(k) + 5; counting from 1.
    EXPECT_EQ(Left(out, 0), 10 + 5 + 1);
    EXPECT_EQ(Left(out, 499), 10 + 499 + 5 + 1);
    EXPECT_EQ(Left(out, 500), 530 + 5 + 1);
    EXPECT_EQ(Left(out, 964), 1000);
    EXPECT_EQ(Left(out, 965), 0) << "past the voice's end the song goes on alone";
    for (int64_t k : {0, 499, 500, 2999})
        EXPECT_EQ(Right(out, k), 100 + k + 1) << k;
    // Saturated sums, and a song that ends before the take is silence.
    std::vector<uint8_t> loud(8, 0x7F);
    const auto sum = MixPlaced(loud.data(), loud.size(), loud.data(), loud.size(), {{0, 0}}, 0, 0, 3, 0.0f);
    EXPECT_EQ(Left(sum, 0), 32767);
    EXPECT_EQ(Left(sum, 2), 0);
}

TEST(TakePlacement, ACaptureThatEndedEndsTheTakeWhereItsVoiceRanOut)
{
    // Capture frame 10 met song frame 0; from song frame 500, 530 did.
    const std::vector<VoiceStretch> stretches = {{0, 10}, {500, 530}};
    EXPECT_EQ(SongFrameWhereCaptureEnds(stretches, 310), 300);
    EXPECT_EQ(SongFrameWhereCaptureEnds(stretches, 1530), 1500);
    EXPECT_EQ(SongFrameWhereCaptureEnds(stretches, 5), 0) << "before the song was heard";
    EXPECT_EQ(SongFrameWhereCaptureEnds({}, 42), 42);
}

TEST(TakePlacement, TheCardsMixIsCutFromWhereTheSongWasFirstHeard)
{
    const std::vector<uint8_t> capture = Counting(2000, 0, 0);
    const auto cut = CutPlaced(capture.data(), capture.size(), {{0, 300}, {700, 1020}}, 1000);
    // 300 .. 1020 + 300, stall and all.
    ASSERT_EQ(cut.size(), size_t(1320 - 300) * 4);
    EXPECT_EQ(Left(cut, 0), 300);
    const auto past = CutPlaced(capture.data(), capture.size(), {{0, 1500}}, 1000);
    EXPECT_EQ(past.size(), size_t(500) * 4) << "cut where the capture ends";
}

namespace {

constexpr int64_t kSecond = 44100;

// Moments every 70 ms of a take whose capture clock runs `ppm` apart from
// the song's: capture frame k x (1 + ppm / 10^6) + lead meets song frame k.
std::vector<TakeMoment> Drifting(double ppm, int64_t lead, int64_t wobble, int64_t fromK, int64_t toK)
{
    std::vector<TakeMoment> moments = Steady(fromK, toK, lead, wobble);
    for (TakeMoment& m : moments)
        m.captureFrame += std::llround(double(m.songFrame) * ppm * 1e-6);
    return moments;
}

int64_t Truth(double ppm, int64_t lead, int64_t k) { return k + lead + std::llround(double(k) * ppm * 1e-6); }

}  // namespace

TEST(TakePlacement, AMicrophoneOnAClockOfItsOwnIsFollowedFromTheFirstMinuteToTheLast)
{
    // Five-minute takes whose readings wobble by up to 4.5 ms, on capture
    // clocks 50 and 200 ppm fast and slow: one place for the whole take
    // would be 7.5 and 30 ms off at its ends.
    for (double ppm : {50.0, -50.0, 200.0, -200.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        const VoicePlacement placement = PlaceVoice(Drifting(ppm, 900, 200, 3 * kMs, 300 * kSecond), 0);
        ASSERT_EQ(placement.stretches.size(), 1u);
        EXPECT_NEAR((placement.rate - 1) * 1e6, ppm, 2.0);
        for (int64_t k : {int64_t(0), 60 * kSecond, 150 * kSecond, 240 * kSecond, 299 * kSecond})
            EXPECT_NEAR(double(VoiceFrameAt(placement.stretches, k)), double(OnSongClock(placement, Truth(ppm, 900, k))),
                        22.0)
                << "at " << k / kSecond << " s";
    }
}

TEST(TakePlacement, AStallOrAStretchWithoutReadingsOnADriftingClockKeepsBothSidesInPlace)
{
    constexpr double kPpm = -200;
    // The song stood still for 80 ms at 150 s; the capture clock ran on at
    // its own pace all the while.
    std::vector<TakeMoment> moments = Drifting(kPpm, 900, 150, 3 * kMs, 150 * kSecond);
    std::vector<TakeMoment> after = Drifting(kPpm, 900 + 80 * kMs, 150, 150 * kSecond, 300 * kSecond);
    Append(moments, after);
    const VoicePlacement stalled = PlaceVoice(moments, 0);
    ASSERT_EQ(stalled.stretches.size(), 2u);
    EXPECT_NEAR((stalled.rate - 1) * 1e6, kPpm, 2.0);
    EXPECT_NEAR(double(VoiceFrameAt(stalled.stretches, 10 * kSecond)),
                double(OnSongClock(stalled, Truth(kPpm, 900, 10 * kSecond))), 22.0);
    EXPECT_NEAR(double(VoiceFrameAt(stalled.stretches, 290 * kSecond)),
                double(OnSongClock(stalled, Truth(kPpm, 900 + 80 * kMs, 290 * kSecond))), 22.0);

    // No readings from 60 to 240 s (the window was busy elsewhere): the
    // clocks are followed through the gap all the same.
    std::vector<TakeMoment> sparse = Drifting(kPpm, 900, 150, 3 * kMs, 60 * kSecond);
    Append(sparse, Drifting(kPpm, 900, 150, 240 * kSecond, 300 * kSecond));
    const VoicePlacement gap = PlaceVoice(sparse, 0);
    ASSERT_EQ(gap.stretches.size(), 1u);
    for (int64_t k : {int64_t(0), 150 * kSecond, 299 * kSecond})
        EXPECT_NEAR(double(VoiceFrameAt(gap.stretches, k)), double(OnSongClock(gap, Truth(kPpm, 900, k))), 22.0)
            << "at " << k / kSecond << " s";
}

TEST(TakePlacement, ReadingsThatWobbleOrAShortTakeGiveNoDrift)
{
    // A wobble that wanders slowly (the server's reports stepping) over a
    // short take, and one that jumps about over a long one: the voice keeps
    // the song's pace, unmoved by them.
    std::vector<TakeMoment> wandering;
    for (int64_t k = 3 * kMs, step = 0; k < 8 * kSecond; k += 70 * kMs, ++step)
        wandering.push_back({k, k + 900 + (step / 10 % 2 ? 150 : -150)});
    EXPECT_EQ(PlaceVoice(wandering, 0).rate, 1.0);
    EXPECT_EQ(PlaceVoice(Steady(3 * kMs, 300 * kSecond, 900, 200), 0).rate, 1.0);
    // A slope no sound card's clock has comes from readings gone wrong.
    EXPECT_EQ(PlaceVoice(Drifting(5000, 900, 0, 3 * kMs, 60 * kSecond), 0).rate, 1.0);

    // A six-second take (as a busy machine gave it): the song stalled for
    // 57 ms at 3 s, and for 5 ms more at 4.8 s, too little to tell from the
    // wobble. The small step is no drift of the clocks.
    std::vector<TakeMoment> stalls = Steady(3 * kMs, 3000 * kMs, -29 * kMs, 10);
    Append(stalls, Steady(3010 * kMs, 4780 * kMs, 28 * kMs, 10));
    Append(stalls, Steady(4790 * kMs, 6000 * kMs, 33 * kMs, 10));
    const VoicePlacement shortTake = PlaceVoice(stalls, 0);
    EXPECT_EQ(shortTake.rate, 1.0);
    EXPECT_NEAR(double(VoiceFrameAt(shortTake.stretches, 2 * kSecond) - 2 * kSecond), -29.0 * kMs, 22.0);
    EXPECT_NEAR(double(VoiceFrameAt(shortTake.stretches, 4 * kSecond) - 4 * kSecond), 28.0 * kMs, 5.0 * kMs);
}

TEST(TakePlacement, AVoiceBroughtToTheSongsClockMeetsItWhereItWasSung)
{
    // A voice of 20 s taken in on a clock 500 ppm fast: a short burst sung
    // at song frames 1, 10 and 19 s lies that much further on in the
    // capture each time.
    constexpr double kRate = 1.0005;
    constexpr int64_t kLead = 300;
    const std::vector<int64_t> sungAt = {1 * kSecond, 10 * kSecond, 19 * kSecond};
    std::vector<uint8_t> voice(size_t(20 * kSecond) * 4 + 4000, 0);
    for (int64_t k : sungAt) {
        const double at = double(k) * kRate + kLead;
        for (int64_t f = int64_t(std::ceil(at)); f < int64_t(at) + 441; ++f) {
            const int16_t v = int16_t(std::lround(20000 * std::sin(2 * M_PI * 1000 * (double(f) - at) / 44100)));
            voice[size_t(f) * 4] = uint8_t(uint16_t(v));
            voice[size_t(f) * 4 + 1] = uint8_t(uint16_t(v) >> 8);
        }
    }
    VoicePlacement placement;
    placement.rate = kRate;
    placement.stretches = {{0, OnSongClock(placement, kLead)}};
    std::string error;
    ASSERT_TRUE(BringToSongClock(voice, kRate, error)) << error;
    const auto out = MixPlaced(voice.data(), voice.size(), nullptr, 0, placement.stretches, 0, 0, 20 * kSecond, 0.0f);
    for (int64_t k : sungAt) {
        int64_t first = k - 100;
        while (first < k + 100 && std::abs(Left(out, first)) < 5000)
            ++first;
        // The sine reaches a quarter of its height within 2 frames.
        EXPECT_NEAR(double(first), double(k), 3.0) << "the burst sung at " << k / kSecond << " s";
    }
    std::vector<uint8_t> same = {1, 2, 3, 4};
    ASSERT_TRUE(BringToSongClock(same, 1.0, error));
    EXPECT_EQ(same, (std::vector<uint8_t>{1, 2, 3, 4})) << "on the song's own clock nothing changes";
}

TEST(TakePlacement, ReadingsThatErrForASecondOrSoDoNotMoveTheVoiceForTheRestOfTheTake)
{
    // On a busy machine the server's account of a stream goes stale for a
    // second or so, and every reading taken from it errs alike: 10 ms low
    // from 58 s, 10 ms high from 120 s, each for 1.5 s. The voice keeps its
    // place through them, before and after.
    constexpr double kPpm = 200;
    std::vector<TakeMoment> moments = Drifting(kPpm, 900, 100, 3 * kMs, 300 * kSecond);
    for (TakeMoment& m : moments) {
        if (m.songFrame >= 58 * kSecond && m.songFrame < 58 * kSecond + 1500 * kMs)
            m.captureFrame -= 10 * kMs;
        if (m.songFrame >= 120 * kSecond && m.songFrame < 120 * kSecond + 1500 * kMs)
            m.captureFrame += 10 * kMs;
    }
    const VoicePlacement placement = PlaceVoice(moments, 0);
    for (int64_t k : {int64_t(0), 30 * kSecond, 90 * kSecond, 150 * kSecond, 299 * kSecond})
        EXPECT_NEAR(double(VoiceFrameAt(placement.stretches, k)), double(OnSongClock(placement, Truth(kPpm, 900, k))),
                    22.0)
            << "at " << k / kSecond << " s";

    // The same just before a stall, and at the very end of the take.
    std::vector<TakeMoment> stalled = Drifting(kPpm, 900, 100, 3 * kMs, 100 * kSecond);
    Append(stalled, Drifting(kPpm, 900 + 80 * kMs, 100, 100 * kSecond, 200 * kSecond));
    for (TakeMoment& m : stalled)
        if ((m.songFrame >= 99 * kSecond && m.songFrame < 100 * kSecond) || m.songFrame >= 199 * kSecond)
            m.captureFrame -= 10 * kMs;
    const VoicePlacement around = PlaceVoice(stalled, 0);
    EXPECT_NEAR(double(VoiceFrameAt(around.stretches, 50 * kSecond)),
                double(OnSongClock(around, Truth(kPpm, 900, 50 * kSecond))), 22.0);
    EXPECT_NEAR(double(VoiceFrameAt(around.stretches, 150 * kSecond)),
                double(OnSongClock(around, Truth(kPpm, 900 + 80 * kMs, 150 * kSecond))), 22.0);
}
