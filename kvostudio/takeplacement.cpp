#include "kvostudio/takeplacement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "kvostudio/recordingmix.h"
#include "platform/resample/resample.h"

namespace recmix {

namespace {

// A change of the voice's place smaller than this is the readings'
// own wobble (the server reports its buffers in steps), not a stall of
// the song.
constexpr int64_t kSteadyFrames = 265;   // 6 ms
// How many readings from a moment on tell whether the place moved there.
constexpr size_t kAhead = 5;
// The server refreshes its account of a stream every second or so; on a
// busy machine an account goes stale, and every reading taken from it errs
// alike for as long as it lasts. A place held for less than this is such an
// error, or the moment of a stall: no place of its own.
constexpr int64_t kBriefFrames = 3 * 44100;
// No sound card's clock runs further than this from another's; readings
// that say so went wrong, and the two clocks are taken to be one.
constexpr double kLargestDrift = 0.001;
// A drift that moves the voice less than this over the whole take is not
// worth bringing the capture to another pace for.
constexpr double kLeastFollowedFrames = 22;   // 0.5 ms
// A clock's drift shows over minutes; over seconds, a step of a few
// milliseconds in the readings (a stall too small to tell from their
// wobble) looks like a steep one. Readings that reach over less than this
// within their stretches follow no drift.
constexpr double kLeastReachFrames = 30 * 44100;
// How far beyond the uncertainty of the readings a drift must lie to be
// taken for the clocks' and not for the wobble's.
constexpr double kSureDrift = 4;

int64_t Median(std::vector<int64_t> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The mean of the middle half: steady against a stray reading, and it
// averages the steps of the server's reports where a median would take
// one of them.
double MiddleMean(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t from = values.size() / 4;
    const size_t to = values.size() - from;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += values[i];
    return sum / double(to - from);
}

// A moment inside sound: song frame k of the take, the capture `lead`
// frames ahead of it.
struct Counted {
    int64_t k;
    int64_t lead;
};

// The moments between two stalls of the song, from song frame songFrom on.
struct Stretch {
    int64_t songFrom;
    size_t begin, end;   // into the counted moments
};

// Splits the moments where the voice's place moved: where the song stood
// still while the capture ran on, or the readings changed their mind.
std::vector<Stretch> SplitAtStalls(const std::vector<Counted>& counted)
{
    std::vector<Stretch> stretches;
    size_t begin = 0;
    int64_t from = 0;
    int64_t lastK = 0;
    for (size_t i = 0; i < counted.size(); ++i) {
        // A single reading wobbles by several milliseconds; the medians of
        // the few before and the few from here on tell whether the place
        // itself moved.
        if (i - begin >= kAhead / 2 + 1 && i + kAhead / 2 < counted.size()) {
            std::vector<int64_t> ahead, behind;
            for (size_t j = i; j < counted.size() && j < i + kAhead; ++j)
                ahead.push_back(counted[j].lead);
            for (size_t j = i - std::min(i - begin, kAhead); j < i; ++j)
                behind.push_back(counted[j].lead);
            const int64_t was = Median(behind);
            const int64_t now = Median(ahead);
            if (std::llabs(now - was) > kSteadyFrames) {
                // The readings still nearer the old place belong to it.
                for (; i < counted.size() && std::llabs(counted[i].lead - was) < std::llabs(counted[i].lead - now); ++i)
                    lastK = counted[i].k;
                if (i == counted.size())
                    break;
                stretches.push_back({from, begin, i});
                begin = i;
                // The stall came somewhere between the two moments.
                from = lastK + (counted[i].k - lastK) / 2;
            }
        }
        lastK = counted[i].k;
    }
    if (begin < counted.size())
        stretches.push_back({from, begin, counted.size()});
    return stretches;
}

// How much further ahead the capture gets for each song frame: the one
// slope that fits every stretch (each with its own place), by least
// squares over the readings `use` lets count; 0 when the readings span no
// time. `spread` is the uncertainty of that slope from the readings'
// scatter around it, `reach` how far the readings reach within their
// stretches (the span that evenly spread readings would cover).
double CommonDrift(const std::vector<Counted>& counted, const std::vector<Stretch>& stretches,
                   const std::vector<bool>& use, double& spread, double& reach)
{
    // Each stretch's own means, then the sums around them.
    std::vector<double> meanK(stretches.size()), meanLead(stretches.size());
    size_t points = 0;
    for (size_t s = 0; s < stretches.size(); ++s) {
        double k = 0, lead = 0;
        size_t n = 0;
        for (size_t i = stretches[s].begin; i < stretches[s].end; ++i)
            if (use[i]) {
                k += double(counted[i].k);
                lead += double(counted[i].lead);
                ++n;
            }
        meanK[s] = n ? k / double(n) : 0;
        meanLead[s] = n ? lead / double(n) : 0;
        points += n;
    }
    double kk = 0, kl = 0;
    for (size_t s = 0; s < stretches.size(); ++s)
        for (size_t i = stretches[s].begin; i < stretches[s].end; ++i)
            if (use[i]) {
                const double dk = double(counted[i].k) - meanK[s];
                kk += dk * dk;
                kl += dk * (double(counted[i].lead) - meanLead[s]);
            }
    spread = 0;
    reach = points ? std::sqrt(12 * kk / double(points)) : 0;
    if (kk <= 0)
        return 0;
    const double drift = kl / kk;
    double squares = 0;
    for (size_t s = 0; s < stretches.size(); ++s)
        for (size_t i = stretches[s].begin; i < stretches[s].end; ++i)
            if (use[i]) {
                const double r = double(counted[i].lead) - meanLead[s] - drift * (double(counted[i].k) - meanK[s]);
                squares += r * r;
            }
    const size_t freedom = points > stretches.size() + 1 ? points - stretches.size() - 1 : 1;
    spread = std::sqrt(squares / double(freedom) / kk);
    return drift;
}

// Each stretch's place (capture frame less song frame at song frame 0 of
// the take, on the capture's clock) once the drift is taken out: the
// middle half of its readings averaged.
std::vector<double> Places(const std::vector<Counted>& counted, const std::vector<Stretch>& stretches, double drift)
{
    std::vector<double> places;
    for (const Stretch& s : stretches) {
        std::vector<double> leads;
        for (size_t i = s.begin; i < s.end; ++i)
            leads.push_back(double(counted[i].lead) - drift * double(counted[i].k));
        places.push_back(MiddleMean(leads));
    }
    return places;
}

// The drift of the capture's clock against the song's over the take: 0
// unless the readings show it plainly and it matters.
double FollowedDrift(const std::vector<Counted>& counted, const std::vector<Stretch>& stretches)
{
    if (counted.size() < 2)
        return 0;
    // A first fit over every reading; then the middle half of each
    // stretch's readings around it, so that strays and the steps of the
    // server's reports weigh as little as they do in a place. How sure the
    // drift is comes from the scatter of every reading: the middle half
    // alone would make it look surer than it is.
    std::vector<bool> use(counted.size(), true);
    double spread = 0, reach = 0;
    const double rough = CommonDrift(counted, stretches, use, spread, reach);
    if (reach < kLeastReachFrames)
        return 0;
    const std::vector<double> places = Places(counted, stretches, rough);
    for (size_t s = 0; s < stretches.size(); ++s) {
        std::vector<std::pair<double, size_t>> off;
        for (size_t i = stretches[s].begin; i < stretches[s].end; ++i)
            off.push_back({double(counted[i].lead) - rough * double(counted[i].k) - places[s], i});
        std::sort(off.begin(), off.end());
        const size_t from = off.size() / 4;
        for (size_t j = 0; j < off.size(); ++j)
            use[off[j].second] = j >= from && j < off.size() - from;
    }
    double middleSpread = 0, middleReach = 0;
    const double drift = CommonDrift(counted, stretches, use, middleSpread, middleReach);
    const double span = double(counted.back().k - counted.front().k);
    if (std::abs(drift) > kLargestDrift || std::abs(drift) <= kSureDrift * spread ||
        std::abs(drift) * span < kLeastFollowedFrames)
        return 0;
    return drift;
}

// How much of the song a stretch spans.
int64_t Length(const std::vector<Counted>& counted, const std::vector<Stretch>& stretches, size_t i)
{
    return (i + 1 < stretches.size() ? stretches[i + 1].songFrom : counted[stretches[i].end - 1].k) -
           stretches[i].songFrom;
}

// A run of brief stretches between two that agree was the readings erring
// for a while (up and back, or down and back): one stretch with them.
std::vector<Stretch> MergeExcursions(const std::vector<Counted>& counted, std::vector<Stretch> stretches, double drift)
{
    for (bool merged = true; merged;) {
        merged = false;
        const std::vector<double> places = Places(counted, stretches, drift);
        for (size_t i = 1; i + 1 < stretches.size() && !merged; ++i) {
            if (Length(counted, stretches, i) >= kBriefFrames)
                continue;
            size_t j = i;
            while (j + 1 < stretches.size() && Length(counted, stretches, j) < kBriefFrames)
                ++j;
            // j: the first stretch after the run that holds its place.
            if (Length(counted, stretches, j) >= kBriefFrames && std::abs(places[i - 1] - places[j]) <= kSteadyFrames) {
                stretches[i - 1].end = stretches[j].end;
                stretches.erase(stretches.begin() + std::ptrdiff_t(i), stretches.begin() + std::ptrdiff_t(j) + 1);
                merged = true;
            }
            i = j;
        }
    }
    return stretches;
}

}  // namespace

VoicePlacement PlaceVoice(const std::vector<TakeMoment>& moments, int64_t startFrame)
{
    // The moments inside sound: the song moved since the one before and
    // moves on until the one after.
    std::vector<Counted> counted;
    for (size_t i = 1; i + 1 < moments.size(); ++i) {
        const int64_t k = moments[i].songFrame - startFrame;
        if (moments[i - 1].songFrame < moments[i].songFrame && moments[i].songFrame < moments[i + 1].songFrame &&
            k >= 0)
            counted.push_back({k, moments[i].captureFrame - k});
    }
    std::vector<Stretch> stretches = SplitAtStalls(counted);
    double drift = FollowedDrift(counted, stretches);
    if (drift != 0) {
        // Over a stretch without readings the clocks drift further apart
        // than the wobble of the readings: that is no stall. The stalls
        // are looked for again with the drift taken out.
        std::vector<Counted> steady = counted;
        for (Counted& c : steady)
            c.lead -= std::llround(drift * double(c.k));
        stretches = SplitAtStalls(steady);
    }
    stretches = MergeExcursions(counted, stretches, drift);
    drift = FollowedDrift(counted, stretches);
    std::vector<double> places = Places(counted, stretches, drift);
    // A brief stretch between two places is where the song stalled (in
    // steps, as the readings saw it): it takes the nearer of the two.
    for (size_t i = 1; i + 1 < stretches.size(); ++i)
        if (Length(counted, stretches, i) < kBriefFrames)
            places[i] = std::abs(places[i] - places[i - 1]) <= std::abs(places[i] - places[i + 1]) ? places[i - 1]
                                                                                                    : places[i + 1];
    // The capture cannot fall behind the song as heard: a song that stalls
    // only puts the voice later. Where the readings put it earlier again
    // for good, the earlier ones overstated it (the server changed its
    // buffering), and the later, lower place holds for them too; a brief
    // stretch at the end is no such change.
    double later = std::numeric_limits<double>::infinity();
    for (size_t i = places.size(); i-- > 0;) {
        places[i] = std::min(places[i], later);
        if (Length(counted, stretches, i) >= kBriefFrames)
            later = places[i];
    }
    VoicePlacement placement;
    placement.rate = 1.0 + drift;
    for (size_t i = 0; i < stretches.size(); ++i) {
        if (!placement.stretches.empty() && places[i] == places[i - 1])
            continue;
        // Capture frame songFrom x rate + place, on the song's clock.
        const int64_t songFrom = stretches[i].songFrom;
        placement.stretches.push_back({songFrom, songFrom + std::llround(places[i] / placement.rate)});
    }
    return placement;
}

int64_t OnSongClock(const VoicePlacement& placement, int64_t c)
{
    return placement.rate == 1.0 ? c : std::llround(double(c) / placement.rate);
}

bool BringToSongClock(std::vector<uint8_t>& pcm, double rate, std::string& error)
{
    error.clear();
    if (rate == 1.0)
        return true;
    const size_t frames = pcm.size() / size_t(kFrameBytes);
    std::vector<int16_t> in(frames * 2);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = int16_t(uint16_t(pcm[2 * i] | pcm[2 * i + 1] << 8));
    std::vector<uint8_t>().swap(pcm);
    std::vector<int16_t> out;
    const size_t outFrames = size_t(std::llround(double(frames) / rate));
    if (!platform::resample::ResampleByRatio(in.data(), frames, 2, 1.0 / rate, outFrames, out, error))
        return false;
    std::vector<int16_t>().swap(in);
    pcm.resize(out.size() * 2);
    for (size_t i = 0; i < out.size(); ++i) {
        pcm[2 * i] = uint8_t(uint16_t(out[i]));
        pcm[2 * i + 1] = uint8_t(uint16_t(out[i]) >> 8);
    }
    return true;
}

int64_t VoiceFrameAt(const std::vector<VoiceStretch>& stretches, int64_t k)
{
    if (stretches.empty())
        return k;
    size_t i = 0;
    while (i + 1 < stretches.size() && stretches[i + 1].songFrom <= k)
        ++i;
    return stretches[i].voiceAt + (k - stretches[i].songFrom);
}

int64_t SongFrameWhereCaptureEnds(const std::vector<VoiceStretch>& stretches, int64_t v)
{
    if (stretches.empty())
        return v;
    // Stretches only ever put the voice later: the last one that begins at
    // or before v holds it.
    size_t i = 0;
    while (i + 1 < stretches.size() && stretches[i + 1].voiceAt <= v)
        ++i;
    return std::max<int64_t>(0, stretches[i].songFrom + (v - stretches[i].voiceAt));
}

std::vector<uint8_t> MixPlaced(const uint8_t* voice, uint64_t voiceBytes, const uint8_t* accompaniment,
                               uint64_t accBytes, const std::vector<VoiceStretch>& stretches, int64_t startFrame,
                               int64_t shiftFrames, int64_t frames, float accGainDb)
{
    std::vector<uint8_t> out(size_t(std::max<int64_t>(frames, 0)) * kFrameBytes, 0);
    const int64_t voiceFrames = int64_t(voiceBytes / kFrameBytes);
    const int64_t accFrames = int64_t(accBytes / kFrameBytes);
    const float factor = GainFactor(accGainDb);
    for (int64_t k = 0; k < frames;) {
        // One stretch at a time: within it voice and song go on together.
        size_t s = 0;
        while (s + 1 < stretches.size() && stretches[s + 1].songFrom <= k)
            ++s;
        const int64_t end = s + 1 < stretches.size() ? std::min(frames, stretches[s + 1].songFrom) : frames;
        const int64_t v0 = VoiceFrameAt(stretches, k) - shiftFrames;
        for (int64_t j = k; j < end; ++j) {
            uint8_t* o = out.data() + j * kFrameBytes;
            const int64_t v = v0 + (j - k);
            if (v >= 0 && v < voiceFrames)
                std::memcpy(o, voice + v * kFrameBytes, kFrameBytes);
            const int64_t a = startFrame + j;
            if (a >= 0 && a < accFrames) {
                const uint8_t* in = accompaniment + a * kFrameBytes;
                for (int c = 0; c < kFrameBytes; c += 2) {
                    const int16_t sample = int16_t(uint16_t(in[c] | (in[c + 1] << 8)));
                    const int16_t scaled = factor == 1.0f ? sample : ScaleSample(sample, factor);
                    const uint8_t bytes[2] = {uint8_t(uint16_t(scaled)), uint8_t(uint16_t(scaled) >> 8)};
                    MixSample(o + c, bytes);
                }
            }
        }
        k = end;
    }
    return out;
}

std::vector<uint8_t> CutPlaced(const uint8_t* capture, uint64_t captureBytes,
                               const std::vector<VoiceStretch>& stretches, int64_t frames)
{
    const int64_t captureFrames = int64_t(captureBytes / kFrameBytes);
    const int64_t first = std::clamp<int64_t>(VoiceFrameAt(stretches, 0), 0, captureFrames);
    const int64_t last = std::clamp<int64_t>(VoiceFrameAt(stretches, frames), first, captureFrames);
    return std::vector<uint8_t>(capture + first * kFrameBytes, capture + last * kFrameBytes);
}

}  // namespace recmix
