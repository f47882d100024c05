/*
 * Runs a PulseAudio or PipeWire sound server for one test, in a folder of its own, with a null
 * sink as speakers and pipe-fed sources as microphones. Start checks for the tools and writes the
 * client config. Launch then starts the daemons, and WaitUntilReady polls pactl until the default
 * source shows. Later queries and changes go through Pactl, which points pactl at this server's
 * socket with ClientEnv. Feed and FeedPaced write samples into a microphone's FIFO from threads
 * that StopFeeding ends; Kill and the destructor call it before ending any daemon.
 */
#include "tests/support/sound_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/command_output.h"

namespace testsupport {

namespace {

// Each wait while launching gets its own deadline of this length, so one PipeWire launch can take
// several times this in all.
constexpr int kStartLimitMs = 10000;
// Each frame is two 16-bit samples, so each write is 1764 bytes.
constexpr size_t kFeedFrames = 441;  // 10 ms

// Returns the first executable of that name in PATH's folders, or the bare name when none is
// found.
std::string OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        // find gives npos for the last folder, and min turns that into the string's end; the loop
        // ends once start passes the size.
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        // An empty entry, as between "::", is skipped rather than taken as the current folder.
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

}  // namespace

PrivateSoundServer::PrivateSoundServer(Kind kind) : kind_(kind) {}

PrivateSoundServer::~PrivateSoundServer()
{
    StopFeeding();
    Stop();
    if (usedHere_)
        for (const auto& [name, value] : saved_) {
            // saved_ records an unset variable and one set to an empty string alike, so both end
            // unset.
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
}

bool PrivateSoundServer::Start(const std::vector<Microphone>& microphones, const std::string& defaultSource)
{
    const std::vector<std::string> tools = kind_ == Kind::PulseAudio
                                               ? std::vector<std::string>{"pulseaudio", "pactl"}
                                               : std::vector<std::string>{"pipewire", "wireplumber", "pipewire-pulse",
                                                                          "dbus-daemon", "pactl"};
    for (const std::string& tool : tools)
        if (!HaveTool(tool)) {
            why_ = tool + " is not installed (tools/install-deps installs it)";
            return false;
        }
    microphones_ = microphones;
    // With Start({{"mic", ...}}) and no source named, the default is "mic"; with no microphones it
    // is the speakers' monitor.
    defaultSource_ = !defaultSource.empty() ? defaultSource
                     : microphones.empty()  ? std::string(kSpeakersMonitor)
                                            : microphones.front().name;
    mkdir(dir_.File("runtime").c_str(), 0700);
    mkdir(dir_.File("home").c_str(), 0700);
    // Keeps pactl and parec from starting a server of their own while this one is down.
    std::ofstream(dir_.File("client.conf")) << "autospawn = no\n";
    return Launch();
}

bool PrivateSoundServer::Launch()
{
    return kind_ == Kind::PulseAudio ? LaunchPulseAudio() : LaunchPipeWire();
}

std::string PrivateSoundServer::Socket() const
{
    // The PulseAudio script names its socket itself; pipewire-pulse makes its socket under the
    // runtime folder.
    return kind_ == Kind::PulseAudio ? dir_.File("native") : dir_.File("runtime/pulse/native");
}

// Empties DISPLAY, PULSE_SERVER and PIPEWIRE_REMOTE, so that the daemons take no server or display
// from the session the tests run in.
std::vector<std::string> PrivateSoundServer::DaemonEnv() const
{
    // Run as root (as CI does) the daemons warn and go on.
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir_.File("runtime"), "HOME=" + dir_.File("home"),
                                    "DISPLAY=", "PULSE_SERVER=", "PIPEWIRE_REMOTE="};
    if (kind_ == Kind::PulseAudio) {
        env.push_back("PULSE_RUNTIME_PATH=" + dir_.File("runtime"));
        env.push_back("DBUS_SESSION_BUS_ADDRESS=");
        env.push_back("PIPEWIRE_RUNTIME_DIR=");
    } else {
        // The bus LaunchPipeWire starts, at the same path.
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_.File("runtime/bus"));
        // Named, not emptied: PipeWire takes an empty one for the root
        // folder, where every test's server would meet.
        env.push_back("PIPEWIRE_RUNTIME_DIR=" + dir_.File("runtime"));
    }
    return env;
}

bool PrivateSoundServer::LaunchPulseAudio()
{
    std::ofstream script(dir_.File("server.pa"));
    script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << Socket() << "\n";
    script << "load-module module-null-sink sink_name=" << kSpeakers
           << " rate=44100 channels=2 sink_properties=\"device.description='" << kSpeakersDescription << "'\"\n";
    for (const Microphone& m : microphones_)
        script << "load-module module-pipe-source source_name=" << m.name << " file=" << dir_.File(m.name + ".fifo")
               << " format=s16le rate=44100 channels=2 source_properties=\"device.description='" << m.description
               << "'\"\n";
    script << "set-default-sink " << kSpeakers << "\n";
    // This may be the speakers' monitor, which the null sink above makes.
    script << "set-default-source " << defaultSource_ << "\n";
    script.close();
    // A process runs once: a restart is a daemon of its own.
    daemon_ = std::make_unique<ChildProcess>();
    if (!daemon_->Start({OnPath("pulseaudio"), "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disallow-exit", "--log-level=error", "--log-target=file:" + dir_.File("server.log"),
                         "-F", dir_.File("server.pa")},
                        DaemonEnv())) {
        why_ = "pulseaudio could not be started";
        return false;
    }
    return WaitUntilReady({daemon_.get()});
}

bool PrivateSoundServer::LaunchPipeWire()
{
    const std::vector<std::string> env = DaemonEnv();
    // Assigning the new ChildProcess destroys whatever process object the pointer held before.
    const auto start = [&](std::unique_ptr<ChildProcess>& process, const std::vector<std::string>& argv) {
        process = std::make_unique<ChildProcess>();
        if (process->Start(argv, env))
            return true;
        why_ = argv.front() + " could not be started";
        return false;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    // Kill leaves the bus running, so a Restart reuses it; a new one is started only on the first
    // launch or when it has ended.
    if (!bus_ || !bus_->Running()) {
        if (!start(bus_, {OnPath("dbus-daemon"), "--session", "--nofork", "--nopidfile",
                          "--address=unix:path=" + dir_.File("runtime/bus")}))
            return false;
        // The wait for the bus socket is bounded, and a timeout is not a failure here: it shows
        // later, when pactl gets no answer.
        while (access(dir_.File("runtime/bus").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!start(daemon_, {OnPath("pipewire")}) || !start(sessionManager_, {OnPath("wireplumber")}) ||
        !start(pulseInterface_, {OnPath("pipewire-pulse")}))
        return false;
    // Shares the bus wait's deadline; a server that never answers fails at the load-module calls
    // below.
    while (!Pactl({"info"}) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The speakers and microphones, as the PulseAudio interface makes them.
    // Its argument parser takes a description of several words only
    // within double quotes around the whole property list.
    bool made = Pactl({"load-module", "module-null-sink", std::string("sink_name=") + kSpeakers, "rate=44100",
                       "channels=2",
                       std::string("sink_properties=\"device.description='") + kSpeakersDescription + "'\""})
                    .has_value();
    // Once one load fails, the && skips the rest.
    for (const Microphone& m : microphones_)
        made = made && Pactl({"load-module", "module-pipe-source", "source_name=" + m.name,
                              "file=" + dir_.File(m.name + ".fifo"), "format=s16le", "rate=44100", "channels=2",
                              "source_properties=\"device.description='" + m.description + "'\""})
                           .has_value();
    if (!made) {
        why_ = "PipeWire's PulseAudio interface did not make the speakers and microphones";
        return false;
    }
    // The defaults once the session manager has seen the new devices.
    const auto ready = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    // Sets both defaults again on every round and checks them in pactl's info; running out of time
    // is not a failure here, as WaitUntilReady decides.
    while (std::chrono::steady_clock::now() < ready) {
        Pactl({"set-default-sink", kSpeakers});
        Pactl({"set-default-source", defaultSource_});
        const std::string info = Pactl({"info"}).value_or("");
        if (info.find(std::string("Default Sink: ") + kSpeakers) != std::string::npos &&
            info.find("Default Source: " + defaultSource_) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WaitUntilReady({daemon_.get(), sessionManager_.get(), pulseInterface_.get()});
}

bool PrivateSoundServer::WaitUntilReady(const std::vector<ChildProcess*>& daemons)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    while (std::chrono::steady_clock::now() < limit) {
        for (ChildProcess* daemon : daemons)
            if (!daemon->Running() || daemon->Wait(0)) {
                why_ = "the sound server ended at once; its log: " + dir_.File("server.log");
                return false;
            }
        // It answers once its socket is there, before it has made its
        // devices: the default source set is the sign that it has.
        if (Pactl({"info"}).value_or("").find("Default Source: " + defaultSource_) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "the sound server did not answer with its devices within 10 s";
    // A start that times out leaves no daemon running.
    Stop();
    return false;
}

void PrivateSoundServer::Kill()
{
    // The feeders would write into pipes nobody reads.
    StopFeeding();
    // Only the daemons get SIGKILL, as in a crash; the bus stays up for the Restart that follows.
    for (std::unique_ptr<ChildProcess>* process : {&pulseInterface_, &sessionManager_, &daemon_})
        if (*process && (*process)->Running()) {
            (*process)->Signal(SIGKILL);
            (*process)->Wait(10000);
        }
}

bool PrivateSoundServer::Restart()
{
    Kill();
    // A killed server leaves its socket and its microphones' pipes behind,
    // as a crashed one does; a new one makes them again.
    unlink(Socket().c_str());
    // module-pipe-source makes each FIFO anew when the new server loads it.
    for (const Microphone& m : microphones_)
        unlink(dir_.File(m.name + ".fifo").c_str());
    return Launch();
}

void PrivateSoundServer::Stop()
{
    for (std::unique_ptr<ChildProcess>* process : {&pulseInterface_, &sessionManager_, &daemon_, &bus_})
        if (*process && (*process)->Running()) {
            (*process)->Terminate();
            (*process)->Wait(10000);
        }
}

std::vector<std::string> PrivateSoundServer::ClientEnv() const
{
    // The three variables that point a client at this server; Pactl, Record and UseInThisProcess
    // all use them.
    return {"PULSE_SERVER=unix:" + Socket(), "PULSE_RUNTIME_PATH=" + dir_.File("runtime"),
            "PULSE_CLIENTCONFIG=" + dir_.File("client.conf")};
}

void PrivateSoundServer::UseInThisProcess()
{
    // Saves the old values only on the first call, so a second call does not save this server's
    // own values as the ones to restore.
    if (!usedHere_) {
        for (const std::string& entry : ClientEnv()) {
            const std::string name = entry.substr(0, entry.find('='));
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? old : "");
        }
    }
    usedHere_ = true;
    for (const std::string& entry : ClientEnv()) {
        const size_t eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
}

void PrivateSoundServer::Feed(const std::string& microphone, std::vector<int16_t> samples, bool repeat)
{
    // Fewer than two samples is not one whole frame, and with zero frames the modulo below would
    // divide by zero.
    if (samples.size() < 2)
        return;
    feeding_ = true;
    const std::string fifo = dir_.File(microphone + ".fifo");
    feeders_.emplace_back([this, fifo, repeat, samples = std::move(samples)] {
        // A source unloaded while it is fed leaves the FIFO without a
        // reader: the write then fails instead of ending the test.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // The daemon holds the FIFO open for reading, so this never waits.
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        // Interleaved stereo: an odd last sample is dropped.
        const size_t frames = samples.size() / 2;
        uint64_t sent = 0;
        while (feeding_ && (repeat || sent < frames)) {
            // With 1000 frames, the chunks start at frames 0, 441 and 882; the last one is 118
            // frames long. With repeat, the next chunk starts at frame 0 again; without it, the
            // loop ends there.
            const size_t at = size_t(sent % frames);
            const size_t n = std::min(kFeedFrames, frames - at);
            // A full pipe drops the chunk rather than hold up the end.
            if (write(fd, samples.data() + at * 2, n * 4) < 0 && errno != EAGAIN)
                break;
            sent += n;
            // Sleeps until the time due for all frames sent so far, counted from begin, so drift
            // does not build up: after 882 frames that is begin plus 20 ms.
            std::this_thread::sleep_until(begin + std::chrono::microseconds(sent * 1000000 / 44100));
        }
        close(fd);
    });
}

// For each chunk, next fills the samples, given the index of its first frame, the frame count and
// the chunk's due time. pace scales the rate: at 1.01 it sends 44541 frames a second.
void PrivateSoundServer::FeedPaced(const std::string& microphone, double pace, Maker next)
{
    feeding_ = true;
    const std::string fifo = dir_.File(microphone + ".fifo");
    feeders_.emplace_back([this, fifo, pace, next = std::move(next)] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        // Room for seconds of sound, so that a server held up on a busy
        // machine finds it all when it reads again, as a sound card's
        // buffer keeps it.
        fcntl(fd, F_SETPIPE_SZ, 1 << 20);
        // Small chunks: the source takes each one in as it comes, so its
        // clock moves in these steps.
        constexpr size_t kChunk = 44;
        // 44 frames, 88 samples and 176 bytes a write, about 1 ms of sound at pace 1.
        std::vector<int16_t> chunk(kChunk * 2);
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        const double framesPerSecond = 44100 * pace;
        const auto due = [&](uint64_t frame) {
            // At pace 2, frame 44100 is due 0.5 s after begin.
            return begin + std::chrono::nanoseconds(int64_t(double(frame) * 1e9 / framesPerSecond));
        };
        uint64_t sent = 0;
        while (feeding_) {
            next(sent, kChunk, due(sent), chunk.data());
            if (write(fd, chunk.data(), kChunk * 4) < 0 && errno != EAGAIN)
                break;
            sent += kChunk;
            std::this_thread::sleep_until(due(sent));
        }
        close(fd);
    });
}

void PrivateSoundServer::StopFeeding()
{
    // Each feeder sees the flag after its current write and sleep, so the joins wait at most about
    // one chunk's time.
    feeding_ = false;
    for (std::thread& t : feeders_)
        t.join();
    feeders_.clear();
}

bool PrivateSoundServer::AddMicrophone(const Microphone& microphone)
{
    // The same module and arguments as at Start, so RemoveSource finds it by its source_name.
    return Pactl({"load-module", "module-pipe-source", "source_name=" + microphone.name,
                  "file=" + dir_.File(microphone.name + ".fifo"), "format=s16le", "rate=44100", "channels=2",
                  "source_properties=\"device.description='" + microphone.description + "'\""})
        .has_value();
}

// A remap of the speakers' monitor: a source made from it, which hears what is played.
bool PrivateSoundServer::AddEars(const std::string& name, const std::string& description)
{
    // Quoted twice, so that a description of several words stays whole.
    return Pactl({"load-module", "module-remap-source", "source_name=" + name,
                  std::string("master=") + kSpeakersMonitor,
                  "source_properties=\"device.description='" + description + "'\""})
        .has_value();
}

bool PrivateSoundServer::RemoveSource(const std::string& name)
{
    // The module that made it: its arguments name it, as Start and AddEars
    // wrote them.
    const std::string modules = Pactl({"list", "short", "modules"}).value_or("");
    const std::string named = "source_name=" + name;
    // A row reads like "12\tmodule-pipe-source\tsource_name=mic file=...". The space appended to
    // each row lets a name at the row's end match. Checking the character after the match keeps
    // "mic" from matching "mic2". The module's index is the text before the first tab.
    for (size_t line = 0; line < modules.size();) {
        const size_t end = std::min(modules.find('\n', line), modules.size());
        const std::string row = modules.substr(line, end - line) + " ";
        const size_t at = row.find(named);
        if (at != std::string::npos && (row[at + named.size()] == ' ' || row[at + named.size()] == '\t'))
            return Pactl({"unload-module", row.substr(0, row.find('\t'))}).has_value();
        line = end + 1;
    }
    return false;
}

PrivateSoundServer::Recording::~Recording()
{
    // Ends parec, so that it stops writing the file.
    if (parec_.Running()) {
        parec_.Terminate();
        parec_.Wait(10000);
    }
}

std::vector<int16_t> PrivateSoundServer::Recording::Samples() const
{
    // parec makes its file once it is connected: nothing heard until then.
    if (access(path_.c_str(), F_OK) != 0)
        return {};
    const std::vector<uint8_t> bytes = ReadFile(path_);
    // Whole frames only: a 10-byte file gives 4 samples. Each sample is put together
    // little-endian.
    std::vector<int16_t> samples(bytes.size() / 4 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return samples;
}

double PrivateSoundServer::Recording::Seconds() const
{
    // 88200 samples are one second.
    return double(Samples().size()) / 2 / 44100;
}

std::unique_ptr<PrivateSoundServer::Recording> PrivateSoundServer::Record(const std::string& source)
{
    std::unique_ptr<Recording> recording(new Recording);
    // The counter gives each recording a file of its own: "mic-1.raw", then "mic-2.raw".
    recording->path_ = dir_.File(source + "-" + std::to_string(++recordings_) + ".raw");
    const std::vector<std::string> argv = {OnPath("parec"), "-d", source, "--raw", "--format=s16le", "--rate=44100",
                                           "--channels=2", "--latency-msec=20", recording->path_};
    if (!recording->parec_.Start(argv, ClientEnv()))
        return nullptr;
    return recording;
}

std::optional<std::string> PrivateSoundServer::Pactl(const std::vector<std::string>& args) const
{
    // Runs pactl under env, so the client variables reach pactl only and leave this process's
    // environment alone. Callers take a returned value as success.
    std::vector<std::string> argv = {"env"};
    for (const std::string& entry : ClientEnv())
        argv.push_back(entry);
    argv.push_back("pactl");
    argv.insert(argv.end(), args.begin(), args.end());
    return CommandOutput(argv);
}

}  // namespace testsupport
