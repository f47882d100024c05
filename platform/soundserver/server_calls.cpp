// The one-shot calls, each on the program's connection to the server and
// bounded by a few seconds, so that a server that stops answering ends the
// call instead of hanging it.
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/soundserver/connection.h"
#include "platform/soundserver/own_streams.h"
#include "platform/soundserver/sound_server.h"

namespace platform::soundserver {

namespace {

// One call on the program's connection: the lock held while it lasts.
class Session {
public:
    // The connection's lock is taken here and kept until the destructor, so every Wait made
    // through one Session runs under that single hold.
    explicit Session(std::string* reason = nullptr) : connection_(Connection::Get(reason))
    {
        if (!connection_)
            return;
        connection_->Lock();
        // Gone again since it answered.
        if (!connection_->Ready()) {
            if (reason)
                *reason = connection_->LastError();
            connection_->Unlock();
            // Dropping the pointer makes Ok() false and keeps the destructor from unlocking a
            // second time.
            connection_.reset();
        }
    }
    ~Session()
    {
        if (connection_)
            connection_->Unlock();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Ok() const { return connection_ != nullptr; }
    // Dereferences without a check: call only after Ok() returned true.
    pa_context* Context() { return connection_->Context(); }
    // Waits for the operation to end; false when it failed, took too long
    // or the server went away meanwhile.
    bool Wait(pa_operation* operation) { return connection_->WaitForOperation(operation); }

private:
    std::shared_ptr<Connection> connection_;
};

// Gives an empty string, never null, for a missing property list or key, so the result can go
// straight into a std::string.
const char* Property(pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? value : "";
}

// Runs once per source, then one last time with eol set and no info; that last call adds nothing.
// The description falls back from the server's own, to the device.description property, to the
// source's name.
void OnSource(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    if (eol != 0 || !info)
        return;
    Snapshot& out = *static_cast<Snapshot*>(userdata);
    Source source;
    source.name = info->name ? info->name : "";
    source.description = info->description ? info->description : Property(info->proplist, "device.description");
    if (source.description.empty())
        source.description = source.name;
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        source.monitorOf = info->monitor_of_sink_name ? info->monitor_of_sink_name : "?";
    source.madeFrom = Property(info->proplist, "device.master_device");
    source.channels = info->channel_map.channels;
    source.volume = pa_cvolume_max(&info->volume);
    source.muted = info->mute != 0;
    // Both the count and the array are checked, so a null port array yields no ports whatever
    // n_ports says.
    for (uint32_t i = 0; i < info->n_ports && info->ports; ++i) {
        const pa_source_port_info* port = info->ports[i];
        if (!port)
            continue;
        source.ports.push_back({port->name ? port->name : "", port->description ? port->description : ""});
    }
    if (info->active_port && info->active_port->name)
        source.activePort = info->active_port->name;
    out.sources.push_back(std::move(source));
}

// Fills only the two defaults, in the same snapshot that OnSource fills.
void OnServer(pa_context*, const pa_server_info* info, void* userdata)
{
    if (!info)
        return;
    Snapshot& out = *static_cast<Snapshot*>(userdata);
    out.defaultSource = info->default_source_name ? info->default_source_name : "";
    out.defaultSink = info->default_sink_name ? info->default_sink_name : "";
}

// What ReadSnapshot gathers beside the snapshot to find the program's
// output.
struct Outputs {
    std::map<uint32_t, std::string> sinks;  // by index
    // The index of this process's sink input with the highest index. ownSink is the sink that
    // input plays on.
    uint32_t ownStream = PA_INVALID_INDEX;  // the newest of ours
    uint32_t ownSink = PA_INVALID_INDEX;
};

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    if (eol == 0 && info && info->name)
        static_cast<Outputs*>(userdata)->sinks[info->index] = info->name;
}

void OnSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* userdata)
{
    Outputs& out = *static_cast<Outputs*>(userdata);
    if (eol != 0 || !info || !IsOwnStream(info->proplist))
        return;
    // The highest index wins: own streams 12 on sink 3 and 17 on sink 5 leave ownStream 17 and
    // ownSink 5.
    if (out.ownStream == PA_INVALID_INDEX || info->index > out.ownStream) {
        out.ownStream = info->index;
        out.ownSink = info->sink;
    }
}

// The sink of the program's own stream counts only if the sink list holds it. PULSE_SINK counts
// only if it names a listed sink. Otherwise the server's default is used, so a PULSE_SINK naming a
// sink that is gone falls through to the default.
std::string PlaybackSink(const Outputs& outputs, const std::string& defaultSink)
{
    const auto own = outputs.sinks.find(outputs.ownSink);
    if (own != outputs.sinks.end())
        return own->second;
    // Where the program's next stream will go when none plays now.
    if (const char* chosen = std::getenv("PULSE_SINK"))
        for (const auto& [index, name] : outputs.sinks)
            if (name == chosen)
                return name;
    return defaultSink;
}

// Callers start the flag at false, so an operation whose callback never ran reads as a failure.
void OnSuccess(pa_context*, int success, void* userdata)
{
    *static_cast<bool*>(userdata) = success != 0;
}

struct ChannelCount {
    int channels = 0;
};

// The channel count stays 0 when the server has no source by that name, and the caller treats 0 as
// failure.
void OnOneSource(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    if (eol == 0 && info)
        static_cast<ChannelCount*>(userdata)->channels = info->channel_map.channels;
}

}  // namespace

// A stream without a process id property is never counted as the program's own.
bool IsOwnStream(const pa_proplist* properties)
{
    const char* pid = properties ? pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    return pid && std::to_string(getpid()) == pid;
}

bool ServerAnswers()
{
    return Connection::Get() != nullptr;
}

bool UseSoundServer()
{
    // An unset or empty SDL_AUDIODRIVER forces nothing, and then only whether the server answers
    // decides.
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver && *driver && std::strcmp(driver, "pulseaudio") != 0 && std::strcmp(driver, "pipewire") != 0)
        return false;
    return ServerAnswers();
}

bool ReadSnapshot(Snapshot& out, std::string* reason)
{
    // Cleared first, so any failure leaves an empty snapshot rather than an earlier one. The lists
    // are gathered in a local and moved in only when all of them succeed.
    out = Snapshot{};
    Session session(reason);
    if (!session.Ok())
        return false;
    pa_context* c = session.Context();
    Snapshot read;
    Outputs outputs;
    // The && stops at the first list that fails. The server info comes first because PlaybackSink
    // needs its defaultSink.
    const bool ok = session.Wait(pa_context_get_server_info(c, &OnServer, &read)) &&
                    session.Wait(pa_context_get_source_info_list(c, &OnSource, &read)) &&
                    session.Wait(pa_context_get_sink_info_list(c, &OnSink, &outputs)) &&
                    session.Wait(pa_context_get_sink_input_info_list(c, &OnSinkInput, &outputs));
    if (!ok) {
        if (reason)
            *reason = "the sound server did not list its sources";
        return false;
    }
    read.playbackSink = PlaybackSink(outputs, read.defaultSink);
    out = std::move(read);
    return true;
}

bool SetSourceVolume(const std::string& source, uint32_t volume)
{
    Session session;
    if (!session.Ok())
        return false;
    // pa_cvolume_set needs the channel count, so the source is looked up first.
    ChannelCount count;
    if (!session.Wait(pa_context_get_source_info_by_name(session.Context(), source.c_str(), &OnOneSource, &count)) ||
        count.channels < 1)
        return false;
    pa_cvolume levels;
    pa_cvolume_set(&levels, static_cast<unsigned>(count.channels),
                   volume > PA_VOLUME_MAX ? PA_VOLUME_MAX : static_cast<pa_volume_t>(volume));
    bool done = false;
    // Succeeds only when the operation finished and the server reported success.
    return session.Wait(
               pa_context_set_source_volume_by_name(session.Context(), source.c_str(), &levels, &OnSuccess, &done)) &&
           done;
}

bool SetSourceMute(const std::string& source, bool muted)
{
    Session session;
    if (!session.Ok())
        return false;
    bool done = false;
    // Same pattern as the volume call: true needs both a finished operation and the server's
    // success.
    return session.Wait(pa_context_set_source_mute_by_name(session.Context(), source.c_str(), muted ? 1 : 0,
                                                           &OnSuccess, &done)) &&
           done;
}

bool SetSourcePort(const std::string& source, const std::string& port)
{
    Session session;
    if (!session.Ok())
        return false;
    bool done = false;
    return session.Wait(pa_context_set_source_port_by_name(session.Context(), source.c_str(), port.c_str(),
                                                           &OnSuccess, &done)) &&
           done;
}

namespace {

class DesktopServerCalls : public Server {
public:
    // No reason is passed, so a caller through Server learns only that the read failed.
    bool ReadSnapshot(Snapshot& out) override { return soundserver::ReadSnapshot(out); }
    bool SetSourceVolume(const std::string& source, uint32_t volume) override
    {
        return soundserver::SetSourceVolume(source, volume);
    }
    bool SetSourceMute(const std::string& source, bool muted) override
    {
        return soundserver::SetSourceMute(source, muted);
    }
    bool SetSourcePort(const std::string& source, const std::string& port) override
    {
        return soundserver::SetSourcePort(source, port);
    }
    std::unique_ptr<SourceWatch> WatchSources(std::function<void()> changed) override
    {
        return soundserver::WatchSources(std::move(changed));
    }
};

}  // namespace

std::shared_ptr<Server> DesktopServer()
{
    // The object holds no state, so each call returns a new, interchangeable instance.
    return std::make_shared<DesktopServerCalls>();
}

}  // namespace platform::soundserver
