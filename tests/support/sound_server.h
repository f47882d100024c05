// A private sound server for tests that need a real one: its own runtime
// and home folders, a null sink as the speakers and pipe sources as
// microphones, each fed from a FIFO with sound the test chooses at the pace
// of real time. PulseAudio, or PipeWire with WirePlumber and its PulseAudio
// interface (and a D-Bus session bus of its own), as the desktops have
// them; clients reach either through the PulseAudio protocol. Ended by its
// process ids when the object goes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_files.h"

namespace testsupport {

class PrivateSoundServer {
public:
    struct Microphone {
        std::string name;         // the source's id
        std::string description;  // as a desktop would show it
    };
    static constexpr char kSpeakers[] = "speakers";
    static constexpr char kSpeakersDescription[] = "Test Speakers";
    static constexpr char kSpeakersMonitor[] = "speakers.monitor";
    static constexpr char kSpeakersMonitorDescription[] = "Monitor of Test Speakers";

    enum class Kind { PulseAudio, PipeWire };

    explicit PrivateSoundServer(Kind kind = Kind::PulseAudio);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Starts the daemon with the speakers and these microphones; the last
    // one named defaultSource (or the first) is the default source. False,
    // with Why() saying so, when the daemon cannot be started here.
    bool Start(const std::vector<Microphone>& microphones, const std::string& defaultSource = "");
    const std::string& Why() const { return why_; }

    // Kills the server at once (SIGKILL; for PipeWire its daemons, not the
    // bus), as a crash does: its clients lose it, its recordings end, its
    // microphones stop being fed.
    void Kill();
    // Starts it again on the same runtime folder and socket, with the
    // sources it was started with (not those added since), as a desktop's
    // server comes back after a crash or a restart. False, with Why(), when
    // it does not answer.
    bool Restart();

    // "NAME=VALUE" entries that lead a client process to this server and
    // no other (and never start one of its own).
    std::vector<std::string> ClientEnv() const;
    // Puts the same into this process's environment until the object goes.
    void UseInThisProcess();

    // Feeds the microphone's FIFO with 44100 Hz 16-bit stereo samples at the
    // pace of real time, over and over until StopFeeding (or once, after
    // which the source falls silent: no more sound comes from it at all).
    void Feed(const std::string& microphone, std::vector<int16_t> samples, bool repeat = true);
    // Feeds the microphone as a sound card of its own would, on a clock
    // `pace` times as fast as real time (1.0002 is 200 ppm fast), with what
    // `next` makes as it goes: frames [first, first + count) of the
    // microphone's sound into `out` (44100 Hz 16-bit stereo), due to be
    // taken in at `due`. Until StopFeeding.
    using Maker =
        std::function<void(uint64_t first, size_t count, std::chrono::steady_clock::time_point due, int16_t* out)>;
    void FeedPaced(const std::string& microphone, double pace, Maker next);
    void StopFeeding();

    // Runs pactl against this server; its standard output, nothing on failure.
    std::optional<std::string> Pactl(const std::vector<std::string>& args) const;

    // A microphone plugged in while the server runs, made as Start makes
    // them (fed with Feed).
    bool AddMicrophone(const Microphone& microphone);
    // A source that hears exactly what the speakers play (their monitor,
    // remapped as a source of its own, as a microphone held to them would
    // hear it with no delay of its own).
    bool AddEars(const std::string& name, const std::string& description);
    // Takes the source away as a desktop does when it is unplugged: its
    // module is unloaded (what still feeds it stops).
    bool RemoveSource(const std::string& name);

    // What a source hears, recorded by parec into a file of 44100 Hz
    // 16-bit stereo from when it starts, until the object goes.
    class Recording {
    public:
        ~Recording();
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;
        bool Running() const { return parec_.Running(); }
        std::vector<int16_t> Samples() const;
        double Seconds() const;

    private:
        friend class PrivateSoundServer;
        Recording() = default;
        std::string path_;
        ChildProcess parec_;
    };
    std::unique_ptr<Recording> Record(const std::string& source);

private:
    void Stop();
    // Starts the server with the speakers and the microphones and waits
    // until it has them.
    bool Launch();
    bool LaunchPulseAudio();
    bool LaunchPipeWire();
    // The daemons' own environment.
    std::vector<std::string> DaemonEnv() const;
    // Waits until the server answers with the default source set: its
    // outputs and inputs are there.
    bool WaitUntilReady(const std::vector<ChildProcess*>& daemons);
    std::string Socket() const;

    const Kind kind_;
    TempDir dir_;
    std::unique_ptr<ChildProcess> daemon_;       // pulseaudio, or pipewire
    std::unique_ptr<ChildProcess> bus_;          // PipeWire's session bus
    std::unique_ptr<ChildProcess> sessionManager_;
    std::unique_ptr<ChildProcess> pulseInterface_;
    std::string why_;
    std::string defaultSource_;
    std::vector<Microphone> microphones_;
    std::vector<std::pair<std::string, std::string>> saved_;  // environment before UseInThisProcess
    bool usedHere_ = false;
    std::atomic<bool> feeding_{false};
    int recordings_ = 0;
    std::vector<std::thread> feeders_;
};

}  // namespace testsupport
