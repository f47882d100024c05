// The microphone level through the mixer, and the capture devices' input
// lines as the preferences list and switch them, on the in-memory mixer.

#include <memory>

#include <gtest/gtest.h>

#include "kvostudio/mixer.h"
#include "kvostudio/recordingimpl.h"
#include "kvostudio/settings.h"
#include "platform/mixer/memory_mixer.h"
#include "platform/soundserver/sound_server.h"
#include "tests/appsupport/scoped_env.h"

namespace {

using platform::MemoryMixer;

// Each test gets one in-memory device named "Sound Card": capture lines Line at index 0 and Mic at
// index 1, both two-channel and at zero, and one playback line PCM at {7, 7}. Any stray write
// therefore shows up as a changed value.
class MixerTest : public testing::Test {
protected:
    void SetUp() override
    {
        mixer = std::make_shared<MemoryMixer>();
        MemoryMixer::Device card;
        card.productName = "Sound Card";
        card.capture = {{"Line", platform::MIXERLINE_COMPONENTTYPE_SRC_LINE, true, {0, 0}},
                        {"Mic", platform::MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, true, {0, 0}}};
        card.playback = {{"PCM", platform::MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, true, {7, 7}}};
        mixer->devices.push_back(card);
        // InstallMixerBackend hands back the backend it replaces. Keeping it lets TearDown put it
        // back, so the in-memory mixer is not left installed for the next test.
        previous = platform::InstallMixerBackend(mixer);
    }
    void TearDown() override { platform::InstallMixerBackend(previous); }

    // The tests reach into mixer->devices directly. They read back what a CMixer wrote, and they
    // change what the next CMixer or Chosen* call will find.
    std::shared_ptr<MemoryMixer> mixer;
    std::shared_ptr<platform::MixerBackend> previous;
    TestDataFolder data;
};

TEST_F(MixerTest, SliderPositionsSetEveryChannelOfTheMicrophone)
{
    // The last argument 0 searches the capture side. The device found has a Mic line whose two
    // values give GetChannels its 2.
    CMixer mic(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0);
    ASSERT_TRUE(mic.IsReady());
    EXPECT_EQ(mic.GetChannels(), 2);
    // Each percent goes through MixerValueOfPercent and must land unchanged on both Mic channels.
    // 100 gives 65535, 50 gives 32767 (half of 65535, rounded down) and 0 gives 0.
    for (const auto& [percent, value] : {std::pair{100, 65535u}, {50, 32767u}, {0, 0u}}) {
        mic.SetValue(MixerValueOfPercent(percent));
        EXPECT_EQ(mixer->devices[0].capture[1].values, (std::vector<uint32_t>{value, value})) << percent;
    }
    // The other capture line and the playback side are left alone.
    EXPECT_EQ(mixer->devices[0].capture[0].values, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(mixer->devices[0].playback[0].values, (std::vector<uint32_t>{7, 7}));
    // The playback side is searched with which = 1.
    CMixer wave(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 1);
    // A raw value bypasses the percent scale, so 1234 arrives as it is on both PCM channels.
    wave.SetValue(1234);
    EXPECT_EQ(mixer->devices[0].playback[0].values, (std::vector<uint32_t>{1234, 1234}));
}

TEST_F(MixerTest, TheDeviceTheRecordingUsesIsTheChosenOneNotTheFirst)
{
    // A second device at index 1, whose Mic has a single channel.
    MemoryMixer::Device usb;
    usb.productName = "USB Headset";
    usb.capture = {{"Mic", platform::MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, true, {0}}};
    mixer->devices.push_back(usb);

    // Stored by the preferences, letter case aside.
    WriteConfigString(config::kGeneral, config::kInputDevice, "usb headset");
    // The temporary CMixer picks the device by the stored name, ignoring case. The 40 percent
    // lands on the headset's Mic, and the sound card's Mic stays at 0.
    CMixer(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0).SetValue(MixerValueOfPercent(40));
    EXPECT_EQ(mixer->devices[1].capture[0].values[0], MixerValueOfPercent(40));
    EXPECT_EQ(mixer->devices[0].capture[1].values[0], 0u);
    // The name handed to capture is the device's own spelling, not the stored lowercase one.
    EXPECT_EQ(ChosenCaptureDevice(), "USB Headset");

    // A device that is gone: the one the preferences show then records,
    // the default input (never a monitor, which would record the
    // speakers), and its slider is that one's.
    WriteConfigString(config::kGeneral, config::kInputDevice, "Gone");
    // Device 1 is the default input and device 0 the monitor. Both the slider and the recording
    // follow device 1, never the monitor.
    mixer->defaultDevice = 1;
    mixer->monitorDevice = 0;
    EXPECT_EQ(ChosenCaptureDevice(), "USB Headset");
    EXPECT_EQ(CMixer(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0).GetDevice(), 1);
    // Without stereo mixing the capture does not follow playback, even though a monitor exists.
    EXPECT_FALSE(ChosenCaptureFollowsPlayback());
    mixer->defaultDevice = -2;
    mixer->monitorDevice = -1;

    // Nothing stored: the system's default input, or what records the
    // program's sound for stereo mixing.
    WriteConfigString(config::kGeneral, config::kInputDevice, "");
    // With nothing stored, the slider still works on the default device 1. ChosenCaptureDevice
    // gives an empty name, leaving the choice to the system default.
    mixer->defaultDevice = 1;
    mixer->monitorDevice = 0;
    EXPECT_EQ(CMixer(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0).GetDevice(), 1);
    EXPECT_EQ(ChosenCaptureDevice(), "");
    // Stereo mixing moves both the slider device and the capture name to the monitor, device 0,
    // which is named "Sound Card" here.
    WriteConfigInt(config::kGeneral, config::kMixing, 1);
    EXPECT_EQ(ChosenMixerDevice(), 0);
    EXPECT_EQ(ChosenCaptureDevice(), "Sound Card");
}

TEST_F(MixerTest, AGoneDeviceIsToldBeforeEachTakeWithTheOneThatRecordsInItsPlace)
{
    MemoryMixer::Device usb;
    usb.productName = "USB Headset";
    // The headset has no lines. Only its name matters for whether the stored choice is present.
    mixer->devices.push_back(usb);
    WriteConfigString(config::kGeneral, config::kInputDevice, "USB Headset");
    EXPECT_EQ(StandInInputNotice(), "") << "there: nothing to tell";

    // Removing it leaves "Sound Card" as the only device. The notice must quote both the gone name
    // and the device that records.
    mixer->devices.pop_back();
    const std::string notice = StandInInputNotice();
    EXPECT_NE(notice.find("\"USB Headset\""), std::string::npos) << notice;
    EXPECT_NE(notice.find("\"Sound Card\""), std::string::npos) << "which one records: " << notice;
    EXPECT_EQ(StandInInputNotice(), notice) << "told before every take";
    // Something still records, so the input is not reported unavailable.
    EXPECT_FALSE(ChosenInputUnavailable());

    // A default that hears what is played (a source made from a monitor)
    // never stands in: the first device that does not, does.
    MemoryMixer::Device echo;
    echo.productName = "Echo Mic";
    echo.hearsPlayback = true;
    MemoryMixer::Device backup;
    backup.productName = "Backup Mic";
    // The whole list is replaced: device 0 hears playback and is the default, device 1 does not.
    mixer->devices = {echo, backup};
    mixer->defaultDevice = 0;
    // The default is skipped because it hears playback. The first device that does not, index 1,
    // is chosen for both the slider and the capture.
    EXPECT_EQ(ChosenMixerDevice(), 1);
    EXPECT_EQ(ChosenCaptureDevice(), "Backup Mic");
    EXPECT_NE(StandInInputNotice().find("\"Backup Mic\""), std::string::npos) << StandInInputNotice();

    // Nothing else: nothing records, and the capture asks for the gone one.
    mixer->devices = {echo};
    // With only a device that hears playback, no index is chosen (-1). The capture name falls back
    // to the stored, gone one rather than recording what is played.
    EXPECT_TRUE(ChosenInputUnavailable());
    EXPECT_EQ(ChosenMixerDevice(), -1);
    EXPECT_EQ(ChosenCaptureDevice(), "USB Headset");
    EXPECT_NE(StandInInputNotice().find("nothing can be recorded"), std::string::npos) << StandInInputNotice();
    // The notice must not offer the echo device as the one that records.
    EXPECT_EQ(StandInInputNotice().find("Echo Mic"), std::string::npos) << StandInInputNotice();

    // With stereo mixing, what records in its place is the monitor.
    mixer->devices.push_back(MemoryMixer::Device{});
    mixer->devices.back().productName = "Monitor of Speakers";
    mixer->monitorDevice = 1;
    WriteConfigInt(config::kGeneral, config::kMixing, 1);
    EXPECT_NE(StandInInputNotice().find("\"Monitor of Speakers\""), std::string::npos);
    EXPECT_TRUE(ChosenCaptureFollowsPlayback());
    EXPECT_EQ(ChosenCaptureDevice(), "Monitor of Speakers");
    WriteConfigString(config::kGeneral, config::kInputDevice, "");
    // Clearing the stored name leaves nothing gone, so the notice is empty even with mixing on.
    EXPECT_EQ(StandInInputNotice(), "") << "nothing stored: nothing gone";
}

TEST_F(MixerTest, AMutedOrSilencedInputIsAskedAboutBeforeTheTake)
{
    // A reference into the Mic's values, so assigning to it changes what QuietInputQuestion reads.
    std::vector<uint32_t>& level = mixer->devices[0].capture[1].values;
    level = {MixerValueOfPercent(30), MixerValueOfPercent(30)};
    // At 30 percent the input is neither muted nor silent, so there is nothing to ask.
    EXPECT_EQ(QuietInputQuestion(), "");
    mixer->devices[0].capture[1].muted = true;
    EXPECT_NE(QuietInputQuestion().find("\"Sound Card\" is muted"), std::string::npos) << QuietInputQuestion();
    mixer->devices[0].capture[1].muted = false;
    // Unmuted, but with both channels at 0, is reported as turned down to nothing.
    level = {0, 0};
    EXPECT_NE(QuietInputQuestion().find("\"Sound Card\" is turned down to nothing"), std::string::npos)
        << QuietInputQuestion();
    // A device without a level of its own cannot be told.
    mixer->devices[0].capture[1].hasVolume = false;
    // With hasVolume false, even zero values are not taken as silence.
    EXPECT_EQ(QuietInputQuestion(), "");
}

TEST_F(MixerTest, LevelAndMuteReadBackAsTheDesktopShowsThem)
{
    CMixer mic(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0);
    // With channels at 20 and 60 percent, GetValue reports the larger, and PercentOfMixerValue
    // turns it back into 60.
    mixer->devices[0].capture[1].values = {MixerValueOfPercent(20), MixerValueOfPercent(60)};
    uint32_t value = 0;
    ASSERT_TRUE(mic.GetValue(value));
    EXPECT_EQ(PercentOfMixerValue(value), 60) << "the louder channel";
    // Every percent from 0 to 100 survives the trip to a mixer value and back, so the slider never
    // drifts by one when read.
    for (int percent = 0; percent <= 100; ++percent)
        EXPECT_EQ(PercentOfMixerValue(MixerValueOfPercent(percent)), percent);
    // Mute is a separate state: setting it must leave both channel values as they were.
    ASSERT_TRUE(mic.SetMute(true));
    bool muted = false;
    EXPECT_TRUE(mic.GetMute(muted));
    EXPECT_TRUE(muted);
    EXPECT_EQ(mixer->devices[0].capture[1].values[1], MixerValueOfPercent(60)) << "muting keeps the level";
}

TEST_F(MixerTest, MissingDeviceLineOrControlChangesNothing)
{
    // The Mic line still exists but has no volume control. The mixer opens, yet it reports control
    // id -1.
    mixer->devices[0].capture[1].hasVolume = false;
    CMixer noControl(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0);
    EXPECT_TRUE(noControl.IsReady());
    EXPECT_EQ(noControl.GetControlId(), -1);
    // A full-scale SetValue on a mixer without a control must not land on the neighbouring Line
    // either.
    noControl.SetValue(65535);
    EXPECT_EQ(mixer->devices[0].capture[0].values, (std::vector<uint32_t>{0, 0}));

    // No capture line of this type exists on the device, so SetValue must simply do nothing.
    CMixer noLine(platform::MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 0);
    EXPECT_EQ(noLine.GetControlId(), -1);
    noLine.SetValue(65535);

    // This device refuses to open. setVolumeCalls counts calls into the backend, so an unchanged
    // count shows that SetValue returns before calling it.
    mixer->devices[0].opens = false;
    CMixer closed(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0);
    EXPECT_FALSE(closed.IsReady());
    const int calls = mixer->setVolumeCalls;
    closed.SetValue(100);
    EXPECT_EQ(mixer->setVolumeCalls, calls);  // not ready: not even tried

    // With no devices at all there is nothing to open.
    mixer->devices.clear();
    EXPECT_FALSE(CMixer(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0).IsReady());
}

TEST_F(MixerTest, DeviceListPairsMixerNamesWithTheirCaptureDevicesLines)
{
    MemoryMixer::Device usb;
    // This device is index 1. Its name is 43 bytes, longer than the 31 bytes a mixer device name
    // keeps.
    usb.productName = "USB Headset With A Rather Long Product Name";  // cut to 31 bytes
    mixer->devices.push_back(usb);
    MemoryMixer::Device other;
    other.productName = "Unmatched";
    mixer->devices.push_back(other);
    // Capture devices are matched to mixer devices by name. The headset's capture entry carries
    // the whole long name, and two entries share "Sound Card".
    mixer->captureDevices = {
        {"Sound Card", {{"Microphone", false}, {"Line In", true}}},
        {"USB Headset With A Rather Long Product Name", {{"Headset Mic", true}}},
        {"Sound Card", {{"Stereo Mix", false}}},  // a second device of the same name
    };
    const std::vector<stAudioDeviceInfo> list = BuildAudioDeviceList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Sound Card");
    // Both "Sound Card" entries feed the first mixer device, with their lines kept in listed
    // order.
    EXPECT_EQ(list[0].inputLines, (std::vector<std::string>{"Microphone", "Line In", "Stereo Mix"}));
    // The cut keeps the first 31 bytes, trailing space included, yet the headset's lines are still
    // found under its whole name.
    EXPECT_EQ(list[1].name, "USB Headset With A Rather Long ");
    EXPECT_EQ(list[1].name.size(), 31u);
    EXPECT_EQ(list[1].inputLines, (std::vector<std::string>{"Headset Mic"}));
    // "Unmatched" has no capture entry, so it is listed with no lines.
    EXPECT_TRUE(list[2].inputLines.empty());

    std::vector<std::string> names;
    // ListMixerDevices returns 0 and one name per mixer device.
    EXPECT_EQ(CRecordingImpl::ListMixerDevices(names), 0);
    EXPECT_EQ(names.size(), 3u);
    // The cut never splits a character.
    EXPECT_EQ(platform::CutProductName(std::string(30, 'a') + "\xC3\xA9"), std::string(30, 'a'));
}

TEST_F(MixerTest, EnablingALineSwitchesTheLinesBeforeItOffAndLeavesLaterOnes)
{
    // The third field false marks Aux as a line without a switch. The other three lines are given
    // two fields, and the calls below switch them.
    mixer->captureDevices = {{"Sound Card",
                              {{"Mic", true}, {"Aux", true, false}, {"Line", false}, {"Stereo Mix", true}}}};
    // Lines before Line that have a switch are turned off and Line is turned on. The walk stops
    // there, so Stereo Mix keeps its state.
    EnableCaptureInputLine("Sound Card", "Line");
    const auto& lines = mixer->captureDevices[0].lines;
    EXPECT_FALSE(lines[0].on);
    EXPECT_TRUE(lines[1].on);  // no switch: untouched
    EXPECT_TRUE(lines[2].on);
    EXPECT_TRUE(lines[3].on);  // after the chosen one: untouched
    // Gives 1 only for a line with a switch that is on, and 0 otherwise. The device name must
    // match exactly.
    EXPECT_EQ(IsCaptureInputLineEnabled("Sound Card", "Line"), 1);
    EXPECT_EQ(IsCaptureInputLineEnabled("Sound Card", "Mic"), 0);
    EXPECT_EQ(IsCaptureInputLineEnabled("Sound Card", "Aux"), 0);  // without a switch it never counts
    EXPECT_EQ(IsCaptureInputLineEnabled("sound card", "Line"), 0);  // names are exact

    // A name no line has turns every switchable line of the device off.
    EnableCaptureInputLine("Sound Card", "Nothing");
    // No line matched, so the walk ran to the end turning every switchable line off and none on.
    // Aux, without a switch, stays on.
    EXPECT_FALSE(lines[0].on || lines[2].on || lines[3].on);
}

TEST(MixerValues, ScaleIntoTheControlsRange)
{
    // The 0..65535 input range maps onto the control's own minimum and maximum: 0 gives -20 and
    // 65535 gives 10.
    EXPECT_EQ(platform::ScaleMixerValue(0, -20, 10), -20);
    EXPECT_EQ(platform::ScaleMixerValue(65535, -20, 10), 10);
    // 32768 of 65535 in the range 0..31 is about 15.5. The expected 16 shows the result is not
    // simply cut down to 15.
    EXPECT_EQ(platform::ScaleMixerValue(32768, 0, 31), 16);
    // Inputs above 65535 are held at the control's maximum.
    EXPECT_EQ(platform::ScaleMixerValue(70000, 0, 100), 100);
    // A range of width zero yields its only value.
    EXPECT_EQ(platform::ScaleMixerValue(500, 5, 5), 5);
}

}  // namespace

namespace {

// Runs on the real sound system, so it checks only rules that hold for any set of cards. It uses
// count, one past the last device, as an index that never exists.
TEST(AlsaMixer, AsksForWhatIsThereAndRefusesWhatIsNot)
{
    // Whatever cards this machine has: every listed device has a name of at
    // most 31 bytes, and a device past the end or an unknown control is
    // refused, never touched.
    const std::shared_ptr<platform::MixerBackend> alsa = platform::AlsaMixerBackend();
    const int count = alsa->DeviceCount();
    ASSERT_GE(count, 0);
    for (int i = 0; i < count; ++i) {
        std::string name;
        EXPECT_EQ(alsa->DeviceName(i, name), platform::MixerResult::Ok);
        // Names longer than 31 bytes must come back cut, as in-memory names are.
        EXPECT_LE(name.size(), 31u);
    }
    std::string name;
    EXPECT_EQ(alsa->DeviceName(count, name), platform::MixerResult::BadDevice);
    std::vector<platform::MixerSourceLine> lines;
    EXPECT_EQ(alsa->SourceLines(count, platform::MIXERLINE_COMPONENTTYPE_DST_WAVEIN, lines),
              platform::MixerResult::BadDevice);
    EXPECT_EQ(alsa->SetVolume(count, 0, 2, 100), platform::MixerResult::BadDevice);
    // There is one capture entry per mixer device.
    EXPECT_EQ(alsa->CaptureDevices().size(), static_cast<size_t>(count));
    EXPECT_TRUE(alsa->InputLines(count).empty());
    EXPECT_FALSE(alsa->SetInputLineOn(count, 0, true));
    if (count > 0) {
        // Control id -1, which a CMixer reports when no control was found, is refused as NoControl
        // on a device that exists.
        EXPECT_EQ(alsa->SetVolume(0, -1, 2, 100), platform::MixerResult::NoControl);
    }
}

}  // namespace

namespace {

namespace ss = platform::soundserver;

// A sound server as a desktop with a sound card has it: the monitor of the
// speakers listed first, then the card's input with its ports.
class FakeServer : public ss::Server {
public:
    // Source 0 is the speakers' monitor and source 1 the card's input, which is also the server's
    // default source. The default sink is the one the monitor belongs to.
    FakeServer()
    {
        ss::Source monitor;
        monitor.name = "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor";
        monitor.description = "Monitor of Built-in Audio Analog Stereo Speakers And Headphones";
        monitor.monitorOf = "alsa_output.pci-0000_00_1f.3.analog-stereo";
        monitor.channels = 2;
        monitor.volume = ss::kNormalVolume;
        ss::Source input;
        input.name = "alsa_input.pci-0000_00_1f.3.analog-stereo";
        input.description = "Built-in Audio Analog Stereo";
        input.channels = 2;
        // Half the normal volume, which the slider reads as 50 percent.
        input.volume = ss::kNormalVolume / 2;
        input.ports = {{"analog-input-mic", "Microphone"}, {"analog-input-linein", "Line In"}};
        // The mic port is active, so Microphone is the only line that counts as enabled.
        input.activePort = "analog-input-mic";
        state.sources = {monitor, input};
        state.defaultSource = input.name;
        state.defaultSink = monitor.monitorOf;
    }
    bool ReadSnapshot(ss::Snapshot& out) override
    {
        // Hands out a copy of state, so each read sees whatever the test has changed in state
        // since the last one.
        out = state;
        return true;
    }
    bool SetSourceVolume(const std::string& source, uint32_t volume) override
    {
        // Each setter changes only the named source, and returns false when no source has that
        // name.
        return Change(source, [&](ss::Source& s) { s.volume = volume; });
    }
    bool SetSourceMute(const std::string& source, bool muted) override
    {
        return Change(source, [&](ss::Source& s) { s.muted = muted; });
    }
    bool SetSourcePort(const std::string& source, const std::string& port) override
    {
        // Every port request is logged as "source port" before the lookup, even for an unknown
        // source, so tests see exactly what was asked.
        ports.push_back(source + " " + port);
        return Change(source, [&](ss::Source& s) { s.activePort = port; });
    }

    // Public, so tests can change the sources between calls and read back what the backend set.
    ss::Snapshot state;
    std::vector<std::string> ports;

private:
    // Applies act to the first source whose name matches exactly, and reports whether one was
    // found.
    template <typename Act>
    bool Change(const std::string& name, Act&& act)
    {
        for (ss::Source& s : state.sources)
            if (s.name == name) {
                act(s);
                return true;
            }
        return false;
    }
};

// The server is created at member initialisation, before SetUp wraps it in a server-backed backend
// and installs that.
class ServerMixerTest : public testing::Test {
protected:
    void SetUp() override { previous = platform::InstallMixerBackend(platform::ServerMixerBackend(server)); }
    void TearDown() override { platform::InstallMixerBackend(previous); }

    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::shared_ptr<platform::MixerBackend> previous;
    TestDataFolder data;
};

}  // namespace

TEST_F(ServerMixerTest, SourcesAreTheDevicesByTheirWholeDescriptionWithTheirPortsAsLines)
{
    const std::vector<stAudioDeviceInfo> list = BuildAudioDeviceList();
    ASSERT_EQ(list.size(), 2u);
    // Server devices keep their whole description, with no 31-byte cut.
    EXPECT_EQ(list[0].name, "Monitor of Built-in Audio Analog Stereo Speakers And Headphones") << "not cut";
    // The monitor has no ports, so it lists no lines.
    EXPECT_TRUE(list[0].inputLines.empty());
    EXPECT_EQ(list[1].name, "Built-in Audio Analog Stereo");
    // Ports are listed by their description, in order.
    EXPECT_EQ(list[1].inputLines, (std::vector<std::string>{"Microphone", "Line In"}));
    // The enabled line is the source's active port.
    EXPECT_EQ(IsCaptureInputLineEnabled("Built-in Audio Analog Stereo", "Microphone"), 1);
    EXPECT_EQ(IsCaptureInputLineEnabled("Built-in Audio Analog Stereo", "Line In"), 0);

    // Switching a line on makes it the source's active port.
    EnableCaptureInputLine("Built-in Audio Analog Stereo", "Line In");
    // The port is set by its name, not its description, and exactly once.
    EXPECT_EQ(server->ports, (std::vector<std::string>{"alsa_input.pci-0000_00_1f.3.analog-stereo analog-input-linein"}));
    EXPECT_EQ(IsCaptureInputLineEnabled("Built-in Audio Analog Stereo", "Line In"), 1);
}

TEST_F(ServerMixerTest, TheSliderIsTheChosenSourcesVolumeAndStereoMixingTheSpeakersMonitor)
{
    // Nothing chosen: the server's default source, not the first listed.
    CMixer mic(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0);
    ASSERT_TRUE(mic.IsReady());
    // Device 1 is the default source, even though the monitor is listed first.
    EXPECT_EQ(mic.GetDevice(), 1);
    uint32_t value = 0;
    ASSERT_TRUE(mic.GetValue(value));
    // Half the normal volume reads back as 50 percent.
    EXPECT_EQ(PercentOfMixerValue(value), 50);
    // Each percent must reach source 1 as the paired server volume. 1 percent must still give a
    // nonzero volume.
    for (const auto& [percent, volume] : {std::pair{50, 0x8000u}, {100, 0x10000u}, {0, 0u}, {1, 656u}}) {
        mic.SetValue(MixerValueOfPercent(percent));
        EXPECT_EQ(server->state.sources[1].volume, volume) << percent;
    }
    EXPECT_EQ(server->state.sources[0].volume, ss::kNormalVolume) << "the monitor is left alone";
    // Mute goes to the server for the same source.
    ASSERT_TRUE(mic.SetMute(true));
    EXPECT_TRUE(server->state.sources[1].muted);
    // With nothing stored and no mixing, the capture gets no name and uses the server's default.
    EXPECT_EQ(ChosenCaptureDevice(), "");

    // Mixing makes the capture record the monitor, named by its whole description.
    WriteConfigInt(config::kGeneral, config::kMixing, 1);
    EXPECT_EQ(ChosenCaptureDevice(), "Monitor of Built-in Audio Analog Stereo Speakers And Headphones");
    // A chosen source wins over both.
    WriteConfigString(config::kGeneral, config::kInputDevice, "Built-in Audio Analog Stereo");
    EXPECT_EQ(ChosenCaptureDevice(), "Built-in Audio Analog Stereo");
}

TEST_F(ServerMixerTest, ASourceMadeFromAMonitorHearsThePlaybackAsTheMonitorDoes)
{
    // Adds a two-channel source whose madeFrom names the source it is built from.
    const auto made = [&](const std::string& name, const std::string& from) {
        ss::Source source;
        source.name = name;
        source.description = name;
        source.madeFrom = from;
        source.channels = 2;
        server->state.sources.push_back(source);
    };
    // Sources 2 to 7: one built from the monitor, one from that in turn, one from the plain input,
    // two built from each other, and one from a source that does not exist.
    made("echo", server->state.sources[0].name);
    made("echo-of-echo", "echo");
    made("cleaned-mic", server->state.sources[1].name);
    made("loop-a", "loop-b");
    made("loop-b", "loop-a");
    made("orphan", "gone-source");
    // A fresh backend over the server, created after the sources were added.
    const std::shared_ptr<platform::MixerBackend> mixer = platform::ServerMixerBackend(server);
    // A source hears playback when it is a monitor or is built, however many steps back, from one.
    // The loop and the missing origin both give false, so the walk along madeFrom must end in
    // either case.
    const std::vector<bool> hears = {true, false, true, true, false, false, false, false};
    for (size_t i = 0; i < hears.size(); ++i)
        EXPECT_EQ(mixer->IsMonitorDevice(int(i)), hears[i]) << server->state.sources[i].name;

    // The echo the server defaults to never stands in for a gone choice.
    server->state.defaultSource = "echo";
    WriteConfigString(config::kGeneral, config::kInputDevice, "USB Headset");
    EXPECT_EQ(ChosenCaptureDevice(), "Built-in Audio Analog Stereo");
}
