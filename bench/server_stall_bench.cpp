// Playback through a sound server on a busy machine, beside a plain client
// of the same server in the same run. Each round starts a private
// PulseAudio with two null sinks, keeps the machine busy with
// `stress-ng --cpu 8`, and plays a song of a minute with `kvoplay` to one
// sink while `pacat --latency-msec=250` plays the same sound, decoded, to
// the other; parec records both sinks' monitors. A silent gap of 5 ms or
// more inside the song's sound is a stall (the song itself is noise, never
// silent): the report gives each side's stalls per round, and the rounds
// where kvoplay stalled while pacat did not.
//
// KVO_BENCH_ROUNDS sets the rounds (5), KVO_BENCH_SONG_SECONDS the song's
// length (60), KVO_BENCH_SONG the kind of song played ("kvo", the default,
// or "mp3"), KVO_BENCH_STRESS the stress-ng workers (8), and
// KVO_BENCH_PROGRAMS another folder holding the kvoplay to measure (an
// earlier build, for a before and after). The report lines go to standard
// error.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kvostudio/folders.h"
#include "tests/support/busy_machine.h"
#include "tests/support/child_process.h"
#include "tests/support/command_output.h"
#include "tests/support/mp3_maker.h"
#include "tests/support/sound_server.h"
#include "tests/support/temp_files.h"
#include "tests/support/tone_bursts.h"

namespace {

using namespace testsupport;

constexpr double kRate = 44100;
constexpr size_t kGapFrames = 221;  // 5 ms
constexpr char kPeer[] = "peer";

std::string Programs()
{
    const char* other = std::getenv("KVO_BENCH_PROGRAMS");
    if (!other || !*other)
        return GetProgramFolder();
    const std::string folder = other;
    return folder.back() == '/' ? folder : folder + "/";
}

double Setting(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    const double value = text ? std::atof(text) : 0;
    return value > 0 ? value : fallback;
}

// The silent gaps, in ms, inside the sound of a recording: runs of exact
// zeros of 5 ms or more between its first and last sounding frame.
std::vector<double> Gaps(const std::vector<int16_t>& stereo)
{
    const size_t frames = stereo.size() / 2;
    const auto silent = [&](size_t i) { return stereo[2 * i] == 0 && stereo[2 * i + 1] == 0; };
    size_t first = 0;
    while (first < frames && silent(first))
        ++first;
    size_t last = frames;
    while (last > first && silent(last - 1))
        --last;
    std::vector<double> gaps;
    size_t run = 0;
    for (size_t i = first; i < last; ++i) {
        if (silent(i)) {
            ++run;
            continue;
        }
        if (run >= kGapFrames)
            gaps.push_back(double(run) / kRate * 1000);
        run = 0;
    }
    return gaps;
}

std::string Described(const std::vector<double>& gaps, double soundSeconds)
{
    char text[160];
    double worst = 0, total = 0;
    for (double g : gaps) {
        worst = std::max(worst, g);
        total += g;
    }
    std::snprintf(text, sizeof text, "%2zu stalls, worst %6.1f ms, %7.1f ms in all (%.1f s heard)", gaps.size(),
                  worst, total, soundSeconds);
    return text;
}

// Waits until the recording has begun (the monitor's silence comes).
bool Recording(const PrivateSoundServer::Recording& recording)
{
    for (int i = 0; i < 1000 && recording.Samples().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !recording.Samples().empty();
}

struct Round {
    std::vector<double> ours, peer;
    double oursSeconds = 0, peerSeconds = 0;
    bool ok = false;
};

Round PlayRound(const std::string& song, const std::string& raw, double seconds, int workers)
{
    Round round;
    PrivateSoundServer server;
    if (!server.Start({})) {
        std::fprintf(stderr, "no private server: %s\n", server.Why().c_str());
        return round;
    }
    if (!server.Pactl({"load-module", "module-null-sink", std::string("sink_name=") + kPeer, "rate=44100",
                       "channels=2"})) {
        std::fprintf(stderr, "no second sink\n");
        return round;
    }
    const auto ours = server.Record(PrivateSoundServer::kSpeakersMonitor);
    const auto peer = server.Record(std::string(kPeer) + ".monitor");
    if (!ours || !peer || !Recording(*ours) || !Recording(*peer)) {
        std::fprintf(stderr, "parec did not record\n");
        return round;
    }
    BusyMachine busy(workers);
    std::vector<std::string> env = server.ClientEnv();
    env.push_back(std::string("PULSE_SINK=") + PrivateSoundServer::kSpeakers);
    env.push_back("SDL_AUDIODRIVER=pulseaudio");
    ChildProcess player, plain;
    if (!player.Start({Programs() + "kvoplay", song}, env) ||
        !plain.Start({"/usr/bin/env", "pacat", "--playback", "--device=" + std::string(kPeer), "--raw",
                      "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=250", raw},
                     server.ClientEnv())) {
        std::fprintf(stderr, "kvoplay or pacat did not start\n");
        return round;
    }
    const int limitMs = int(seconds * 1000) + 60000;
    const auto playerEnd = player.Wait(limitMs);
    const auto plainEnd = plain.Wait(limitMs);
    if (playerEnd.value_or(-100) != 0 || plainEnd.value_or(-100) != 0) {
        std::fprintf(stderr, "kvoplay ended %d, pacat %d: %s\n", playerEnd.value_or(-100), plainEnd.value_or(-100),
                     player.Err().c_str());
        return round;
    }
    const std::vector<int16_t> oursHeard = ours->Samples();
    const std::vector<int16_t> peerHeard = peer->Samples();
    round.ours = Gaps(oursHeard);
    round.peer = Gaps(peerHeard);
    round.oursSeconds = double(SoundFrames(oursHeard)) / kRate;
    round.peerSeconds = double(SoundFrames(peerHeard)) / kRate;
    round.ok = true;
    return round;
}

void BM_StallsBesideAPlainClient(benchmark::State& state)
{
    const int rounds = int(Setting("KVO_BENCH_ROUNDS", 5));
    const double seconds = Setting("KVO_BENCH_SONG_SECONDS", 60);
    const int workers = int(Setting("KVO_BENCH_STRESS", 8));
    const char* kindText = std::getenv("KVO_BENCH_SONG");
    const std::string kind = kindText && std::string(kindText) == "mp3" ? "mp3" : "kvo";
    if (!HaveTool("pacat") || !HaveTool("parec") || !HaveTool("stress-ng") || !HaveTool("mpg123")) {
        state.SkipWithError("pacat, parec, stress-ng or mpg123 is missing");
        return;
    }
    TempDir dir;
    const Pcm noise = MakeNoise(44100, 2, seconds, 0.25);
    const std::string mp3 = dir.File("song.mp3");
    WriteFile(mp3, MakeMp3(noise));
    const std::string song = kind == "kvo" ? dir.File("song.kvo") : mp3;
    if (kind == "kvo")
        WriteFile(song, SongKvo(noise, MakeNoise(44100, 2, seconds, 0.1, 7), {"Stalls", "The bench", u"", "", {}}));
    // What pacat plays: the same sound as a decoder gives it.
    const std::vector<int16_t> decoded = DecodeWithMpg123(mp3);
    std::vector<uint8_t> raw(decoded.size() * 2);
    for (size_t i = 0; i < decoded.size(); ++i) {
        raw[2 * i] = uint8_t(decoded[i]);
        raw[2 * i + 1] = uint8_t(uint16_t(decoded[i]) >> 8);
    }
    WriteFile(dir.File("song.raw"), raw);

    int ourStalledRounds = 0, peerStalledRounds = 0, worse = 0, counted = 0;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            const Round round = PlayRound(song, dir.File("song.raw"), seconds, workers);
            if (!round.ok)
                continue;
            ++counted;
            ourStalledRounds += round.ours.empty() ? 0 : 1;
            peerStalledRounds += round.peer.empty() ? 0 : 1;
            worse += !round.ours.empty() && round.peer.empty() ? 1 : 0;
            std::fprintf(stderr, "round %d: kvoplay %s; pacat %s\n", r + 1,
                         Described(round.ours, round.oursSeconds).c_str(),
                         Described(round.peer, round.peerSeconds).c_str());
        }
    }
    std::fprintf(stderr,
                 "%d rounds of a %.0f s %s song beside stress-ng --cpu %d: kvoplay stalled in %d, pacat "
                 "--latency-msec=250 in %d; kvoplay stalled where pacat did not in %d\n",
                 counted, seconds, kind.c_str(), workers, ourStalledRounds, peerStalledRounds, worse);
    state.counters["rounds"] = counted;
    state.counters["kvoplay_stalled"] = ourStalledRounds;
    state.counters["pacat_stalled"] = peerStalledRounds;
    state.counters["worse_than_pacat"] = worse;
}

BENCHMARK(BM_StallsBesideAPlainClient)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
