#include "kvostudio/mixer.h"

#include <strings.h>

#include "kvostudio/recordingimpl.h"
#include "kvostudio/settings.h"
#include "platform/capture/capture_device.h"

using platform::CurrentMixer;
using platform::MixerBackend;
using platform::MixerResult;
using platform::MixerSourceLine;

std::vector<stAudioDeviceInfo> g_AudioDeviceList;

namespace {

std::string StoredInputDevice()
{
    char buffer[config::kDeviceCapacity] = {};
    int size = static_cast<int>(sizeof buffer);
    if (!ReadConfigString(config::kGeneral, config::kInputDevice, buffer, &size))
        return {};
    return buffer;
}

int StoredMixingType()
{
    int mixing = 0;
    ReadConfigInt(config::kGeneral, config::kMixing, &mixing);
    return mixing;
}

std::vector<std::string> MixerDeviceNames(MixerBackend& mixer)
{
    std::vector<std::string> names;
    const int count = mixer.DeviceCount();
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (mixer.DeviceName(i, name) != MixerResult::Ok)
            break;
        names.push_back(name);
    }
    return names;
}

// Calls visit(backend, index) for every capture device of that name.
template <typename Visit>
void ForEachCaptureDevice(const std::string& name, Visit&& visit)
{
    MixerBackend& mixer = CurrentMixer();
    const std::vector<std::string> devices = mixer.CaptureDevices();
    for (size_t i = 0; i < devices.size(); ++i)
        if (CaptureDeviceNameMatches(devices[i], name))
            visit(mixer, static_cast<int>(i));
}

}  // namespace

CMixer::CMixer(uint32_t componentType, int which)
{
    const uint32_t destination =
        which == 0 ? MIXERLINE_COMPONENTTYPE_DST_WAVEIN : MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    m_device = ChosenMixerDevice();
    std::vector<MixerSourceLine> lines;
    if (m_device < 0 || CurrentMixer().SourceLines(m_device, destination, lines) != MixerResult::Ok)
        return;
    for (const MixerSourceLine& line : lines) {
        if (line.componentType != componentType)
            continue;
        m_channels = line.channels;
        m_controlId = line.volumeControlId;
        break;
    }
    m_ready = true;
}

CMixer::~CMixer() = default;

void CMixer::SetValue(uint32_t value)
{
    if (!m_ready)
        return;
    // Without a control the mixer refuses; that is the documented no-op.
    CurrentMixer().SetVolume(m_device, m_controlId, m_channels, value > 65535 ? 65535 : value);
}

bool CMixer::GetValue(uint32_t& value) const
{
    return m_ready && CurrentMixer().GetVolume(m_device, m_controlId, value) == MixerResult::Ok;
}

bool CMixer::SetMute(bool muted)
{
    return m_ready && CurrentMixer().SetMute(m_device, m_controlId, muted) == MixerResult::Ok;
}

bool CMixer::GetMute(bool& muted) const
{
    return m_ready && CurrentMixer().GetMute(m_device, m_controlId, muted) == MixerResult::Ok;
}

int PercentOfMixerValue(uint32_t value)
{
    if (value >= 65535)
        return 100;
    return static_cast<int>((value * 100u + 32767u) / 65535u);
}

int MatchStoredDeviceName(const std::vector<std::string>& names, const std::string& stored)
{
    if (stored.empty())
        return -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (strcasecmp(names[i].c_str(), stored.c_str()) == 0)
            return static_cast<int>(i);
    for (size_t step = 1; step <= names.size(); ++step) {
        const size_t i = step % names.size();
        if (names[i].size() >= stored.size() && strncasecmp(names[i].c_str(), stored.c_str(), stored.size()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

// Which device a take records from, as the settings and the devices there
// now decide it.
struct InputChoice {
    int device = -1;            // the mixer's index; -1 for none
    std::string name;           // its name; empty for none
    std::string captureName;    // as the capture side opens it; empty for the system's default input
    bool followsPlayback = false;
    std::string goneChoice;     // the stored device, when it is not there
};

// A device to record a voice from in place of a gone one: the system's
// default input, unless it hears what is played (a monitor, or a source
// made from one), else the first device that does not. A stand-in that
// hears the speakers would give the take the song for a voice.
int StandInDevice(MixerBackend& mixer, int count)
{
    const int fallback = mixer.DefaultDevice();
    if (fallback >= 0 && fallback < count && !mixer.IsMonitorDevice(fallback))
        return fallback;
    for (int i = 0; i < count; ++i)
        if (!mixer.IsMonitorDevice(i))
            return i;
    return -1;
}

InputChoice ChooseInput(MixerBackend& mixer)
{
    const std::string stored = StoredInputDevice();
    const std::vector<std::string> names = MixerDeviceNames(mixer);
    const int count = static_cast<int>(names.size());
    const int storedIndex = MatchStoredDeviceName(names, stored);
    InputChoice choice;
    if (!stored.empty() && storedIndex < 0)
        choice.goneChoice = stored;
    // With stereo mixing, nothing stored, a gone device or a monitor
    // stored means what the program plays, wherever it plays it.
    choice.followsPlayback =
        StoredMixingType() == 1 && (storedIndex < 0 || mixer.IsMonitorDevice(storedIndex));
    if (choice.followsPlayback) {
        const int monitor = mixer.MonitorDevice();
        choice.device = monitor >= 0 ? monitor : storedIndex >= 0 ? storedIndex : mixer.DefaultDevice();
        if (monitor >= 0 && monitor < count)
            choice.captureName = names[static_cast<size_t>(monitor)];
        else if (storedIndex >= 0)
            choice.captureName = names[static_cast<size_t>(storedIndex)];
    } else if (!choice.goneChoice.empty()) {
        choice.device = StandInDevice(mixer, count);
        // With no stand-in the gone name itself is asked for: the capture
        // fails, naming it, rather than record whatever is the default.
        choice.captureName = choice.device >= 0 ? names[static_cast<size_t>(choice.device)] : stored;
    } else if (storedIndex >= 0) {
        choice.device = storedIndex;
        choice.captureName = names[static_cast<size_t>(storedIndex)];
    } else {
        choice.device = mixer.DefaultDevice();
    }
    if (choice.device >= 0 && choice.device < count)
        choice.name = names[static_cast<size_t>(choice.device)];
    return choice;
}

std::string Quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

}  // namespace

int ChosenMixerDevice()
{
    return ChooseInput(CurrentMixer()).device;
}

std::string ChosenCaptureDevice()
{
    return ChooseInput(CurrentMixer()).captureName;
}

bool ChosenCaptureFollowsPlayback()
{
    return ChooseInput(CurrentMixer()).followsPlayback;
}

bool ChosenInputUnavailable()
{
    const InputChoice choice = ChooseInput(CurrentMixer());
    return !choice.goneChoice.empty() && choice.device < 0;
}

std::string TakeInputName()
{
    return ChooseInput(CurrentMixer()).name;
}

std::string StandInInputNotice()
{
    const InputChoice choice = ChooseInput(CurrentMixer());
    if (choice.goneChoice.empty())
        return {};
    const std::string gone = "The input device " + Quoted(choice.goneChoice) +
                             " chosen in the preferences is not connected";
    if (choice.name.empty())
        return gone + ", and no other microphone is there to record in its place: nothing can be recorded. "
                      "Connect a microphone, or choose another input device in the preferences.";
    return gone + ". This take records from " + Quoted(choice.name) +
           " in its place, until it is back or another is chosen in the preferences.";
}

std::string QuietInputQuestion()
{
    const InputChoice choice = ChooseInput(CurrentMixer());
    if (choice.name.empty())
        return {};
    // The level and mute of the device's own volume control, as the
    // microphone's controls show them.
    CMixer microphone(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0);
    if (microphone.GetDevice() != choice.device)
        return {};
    bool muted = false;
    uint32_t level = 0;
    std::string why;
    if (microphone.GetMute(muted) && muted)
        why = " is muted: the take will hold nothing of your voice (the Mic button beside its level turns it on).";
    else if (microphone.GetValue(level) && PercentOfMixerValue(level) == 0)
        why = " is turned down to nothing: the take will hold nothing of your voice (the Mic slider is its level).";
    if (why.empty())
        return {};
    return "The input device " + Quoted(choice.name) + why + "\n\nRecord all the same?";
}

std::string RecordingDeviceName(int mixingType)
{
    MixerBackend& mixer = CurrentMixer();
    const int device = mixingType == 1 ? mixer.MonitorDevice() : mixer.DefaultDevice();
    std::string name;
    if (device < 0 || mixer.DeviceName(device, name) != MixerResult::Ok)
        return {};
    return name;
}

std::unique_ptr<platform::MixerWatch> WatchMixer(std::function<void()> changed)
{
    return CurrentMixer().WatchChanges(std::move(changed));
}

bool HasCaptureDevice()
{
    return !platform::ListCaptureDevices().empty();
}

uint32_t MixerValueOfPercent(int percent)
{
    if (percent <= 0)
        return 0;
    if (percent >= 100)
        return 65535;
    return static_cast<uint32_t>(percent) * 65535u / 100u;
}

bool CaptureDeviceNameMatches(const std::string& friendlyName, const std::string& wanted)
{
    if (friendlyName == wanted)
        return true;
    // The mixer side keeps names cut to 31 bytes; the capture side has them
    // whole. A cut name still means its device.
    return friendlyName.size() > wanted.size() && platform::CutProductName(friendlyName) == wanted;
}

int CRecordingImpl::ListMixerDevices(std::vector<std::string>& names)
{
    MixerBackend& mixer = CurrentMixer();
    const int count = mixer.DeviceCount();
    for (int i = 0; i < count; ++i) {
        std::string name;
        const MixerResult result = mixer.DeviceName(i, name);
        if (result != MixerResult::Ok)
            return static_cast<int>(result);
        names.push_back(name);
    }
    return 0;
}

void CRecordingImpl::ListInputLines(const std::string& device, std::vector<std::string>& lines)
{
    ForEachCaptureDevice(device, [&](MixerBackend& mixer, int index) {
        for (const std::string& line : mixer.InputLines(index))
            lines.push_back(line);
    });
}

std::vector<stAudioDeviceInfo> BuildAudioDeviceList()
{
    std::vector<std::string> names;
    CRecordingImpl::ListMixerDevices(names);
    std::vector<stAudioDeviceInfo> list;
    for (const std::string& name : names) {
        stAudioDeviceInfo info;
        info.name = name;
        CRecordingImpl::ListInputLines(name, info.inputLines);
        list.push_back(std::move(info));
    }
    return list;
}

int IsCaptureInputLineEnabled(const std::string& device, const std::string& line)
{
    int enabled = 0;
    ForEachCaptureDevice(device, [&](MixerBackend& mixer, int index) {
        if (enabled)
            return;
        const std::vector<std::string> lines = mixer.InputLines(index);
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line && mixer.IsInputLineOn(index, static_cast<int>(i))) {
                enabled = 1;
                return;
            }
    });
    return enabled;
}

void EnableCaptureInputLine(const std::string& device, const std::string& line)
{
    ForEachCaptureDevice(device, [&](MixerBackend& mixer, int index) {
        const std::vector<std::string> lines = mixer.InputLines(index);
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool chosen = lines[i] == line;
            // A line without a switch refuses and does not count.
            if (mixer.SetInputLineOn(index, static_cast<int>(i), chosen) && chosen)
                return;
        }
    });
}
