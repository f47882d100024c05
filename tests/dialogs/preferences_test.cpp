// The recording preferences: what they show of config.ini, what OK stores,
// and the input line they switch on.

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "kvostudio/preferencesdlg.h"
#include "kvostudio/settings.h"
#include "platform/mixer/memory_mixer.h"
#include "platform/window/ui_loop.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using namespace platform;
using dialogtest::DialogTest;
using dialogtest::RunModal;

std::string GeneralText(const char* key)
{
    // Reads a general-section string into a zeroed 300-byte buffer whose length is passed by
    // pointer. A read that writes nothing returns "".
    char text[300] = {};
    int size = sizeof text;
    ReadConfigString(config::kGeneral, key, text, &size);
    return text;
}

int GeneralInt(const char* key)
{
    // Starts at -1, which is what the caller sees if ReadConfigInt leaves it unwritten.
    int value = -1;
    ReadConfigInt(config::kGeneral, key, &value);
    return value;
}

// Two capture devices where "A more" begins with "A", so name matching can be tried against a
// prefix. A has Line on, and "A more" has Front Mic on. devices lists the same pair as the list
// handed to the dialog.
class Preferences : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        mixer = std::make_shared<MemoryMixer>();
        mixer->captureDevices = {
            {"A", {{"Mic", false}, {"Line", true}}},
            {"A more", {{"Front Mic", true}, {"Rear Mic", false}, {"Stereo Mix", false}}},
        };
        // The previous backend is kept and restored in TearDown, before the base fixture tears
        // down.
        previous = InstallMixerBackend(mixer);
        devices = {{"A", {"Mic", "Line"}}, {"A more", {"Front Mic", "Rear Mic", "Stereo Mix"}}};
    }
    void TearDown() override
    {
        InstallMixerBackend(previous);
        DialogTest::TearDown();
    }

    std::shared_ptr<MemoryMixer> mixer;
    std::shared_ptr<MixerBackend> previous;
    std::vector<stAudioDeviceInfo> devices;
};

TEST(PreferencesBitrate, CodesAndComboIndexesMapBothWays)
{
    // Code 0 sits at combo index 1, code 1 at index 2 and code 2 at index 0. An unknown code such
    // as 7 falls to index 1, as code 0 does.
    EXPECT_EQ(CPreferencesDlg::BitrateCodeToIndex(0), 1);
    EXPECT_EQ(CPreferencesDlg::BitrateCodeToIndex(1), 2);
    EXPECT_EQ(CPreferencesDlg::BitrateCodeToIndex(2), 0);
    EXPECT_EQ(CPreferencesDlg::BitrateCodeToIndex(7), 1);
    // The reverse map. An index outside the combo, such as -1, gives code 1.
    EXPECT_EQ(CPreferencesDlg::BitrateIndexToCode(0), 2);
    EXPECT_EQ(CPreferencesDlg::BitrateIndexToCode(1), 0);
    EXPECT_EQ(CPreferencesDlg::BitrateIndexToCode(2), 1);
    EXPECT_EQ(CPreferencesDlg::BitrateIndexToCode(-1), 1);
}

TEST_F(Preferences, OkStoresWhatIsShownAndSwitchesTheLineOn)
{
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", dir.Path().c_str(), 1);
    // Bitrate 7 is not a known code, and the stored device name differs from the listed one only
    // in case.
    WriteConfigInt(config::kGeneral, config::kBitrate, 7);
    WriteConfigString(config::kGeneral, config::kInputDevice, "a more");
    CPreferencesDlg dlg(nullptr, &devices);
    // Constructing the dialog already stores the mixing type, 0 when none was stored.
    EXPECT_EQ(GeneralInt(config::kMixing), 0);  // written back at once
    const int result = RunModal(dlg, [&] {
        // The unknown code shows as the default entry.
        EXPECT_EQ(dlg.BitrateCombo().GetSelectedText(), "128 (default)");
        EXPECT_EQ(dlg.FolderEdit().GetText(), dir.Path() + "/Quorvel/KVOstudio/Output");
        EXPECT_EQ(dlg.InputDeviceCombo().GetSelectedText(), "A more");
        // The record control starts on the line the mixer reports as on now.
        EXPECT_EQ(dlg.RecordControlCombo().GetSelectedText(), "Front Mic");  // the line on now
        EXPECT_NE(dlg.GetDeviceHint().find("'Microphone,Mic,Front Mic'"), std::string::npos);
        // The hint follows the mixing type at once; nothing is stored yet.
        dlg.MixingCombo().SetCurSel(1);
        dlg.UpdateDeviceHint();
        EXPECT_NE(dlg.GetDeviceHint().find("'Monitor of' the speakers"), std::string::npos);
        EXPECT_EQ(GeneralInt(config::kMixing), 0);
        // Index 2 of "A more" is Stereo Mix.
        dlg.RecordControlCombo().SetCurSel(2);
        // The OK button's position in the dialog.
        dialogtest::Click(dlg, {400, 330});  // OK
    });
    EXPECT_EQ(result, IDOK);
    // Index 1, the default entry, is stored as code 0.
    EXPECT_EQ(GeneralInt(config::kBitrate), 0);
    EXPECT_EQ(GeneralInt(config::kMixing), 1);
    EXPECT_EQ(GeneralText(config::kFolder), dir.Path() + "/Quorvel/KVOstudio/Output");
    // The device is stored with its listed spelling, not the lowercase one read.
    EXPECT_EQ(GeneralText(config::kInputDevice), "A more");
    EXPECT_EQ(GeneralText(config::kRecordDevice), "Stereo Mix");
    // OK switched the chosen line on and the lines before it off, and did so on "A more" only.
    const auto& lines = mixer->captureDevices[1].lines;
    EXPECT_FALSE(lines[0].on);
    EXPECT_FALSE(lines[1].on);
    EXPECT_TRUE(lines[2].on);
    EXPECT_TRUE(mixer->captureDevices[0].lines[1].on);  // the other device is left alone
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(Preferences, AStoredDeviceKeepsItsOwnEntryAndItsLines)
{
    // "A" is stored: "A more" also begins with it, but "A" is the choice.
    WriteConfigString(config::kGeneral, config::kInputDevice, "A");
    // A lowercase beginning of a line name, which none of A's lines has.
    WriteConfigString(config::kGeneral, config::kRecordDevice, "rear");
    CPreferencesDlg dlg(nullptr, &devices);
    ASSERT_TRUE(dlg.Create(CPreferencesDlg::IDD));
    // The exact name wins over "A more", which merely begins with "A".
    EXPECT_EQ(dlg.InputDeviceCombo().GetCurSel(), 0);
    // With no stored line matching, the record control shows the line of A that is on.
    EXPECT_EQ(dlg.RecordControlCombo().GetSelectedText(), "Line");

    // Choosing the other device lists its lines and picks the stored
    // record control by its beginning.
    dlg.InputDeviceCombo().SetCurSel(1);
    // The selection change is delivered by calling the handler directly.
    dlg.OnSelchangeInputDevice();
    EXPECT_EQ(dlg.RecordControlCombo().GetCount(), 3);
    // "rear" is matched against the beginning of each line name, ignoring case, even though Front
    // Mic is the line that is on.
    EXPECT_EQ(dlg.RecordControlCombo().GetSelectedText(), "Rear Mic");
    dlg.DestroyWindow();

    // A stored name never written chooses the first device.
    WriteConfigString(config::kGeneral, config::kInputDevice, "");
    CPreferencesDlg fresh(nullptr, &devices);
    ASSERT_TRUE(fresh.Create(CPreferencesDlg::IDD));
    EXPECT_EQ(fresh.InputDeviceCombo().GetCurSel(), 0);
    fresh.DestroyWindow();
}

TEST_F(Preferences, WithNothingStoredTheDeviceShownIsTheOneThatRecords)
{
    // A sound server lists the monitor of its speakers first.
    mixer->devices.resize(2);
    mixer->devices[0].productName = "Monitor of Speakers";
    mixer->devices[1].productName = "Microphone";
    mixer->defaultDevice = 1;
    mixer->monitorDevice = 0;
    std::vector<stAudioDeviceInfo> server = {{"Monitor of Speakers", {}}, {"Microphone", {}}};
    // Without mixing the default input is shown, and with mixing the monitor.
    for (const auto& [mixing, shown] : {std::pair{0, "Microphone"}, {1, "Monitor of Speakers"}}) {
        WriteConfigInt(config::kGeneral, config::kMixing, mixing);
        CPreferencesDlg dlg(nullptr, &server);
        ASSERT_TRUE(dlg.Create(CPreferencesDlg::IDD));
        EXPECT_EQ(dlg.InputDeviceCombo().GetSelectedText(), shown) << mixing;
        dlg.DestroyWindow();
    }
}

TEST_F(Preferences, OkWithoutALineLeavesTheInputsAsTheyAre)
{
    // No line of the device is on: the record control shows no choice, and
    // OK must not switch every input of the device off.
    mixer->captureDevices[0].lines[1].on = false;
    // Aux is on but has no switch, so it neither counts as the chosen line nor is switched by OK.
    mixer->captureDevices[0].lines.push_back({"Aux", true, false});
    devices[0].inputLines.push_back("Aux");
    WriteConfigString(config::kGeneral, config::kInputDevice, "A");
    CPreferencesDlg dlg(nullptr, &devices);
    EXPECT_EQ(RunModal(dlg,
                       [&] {
                           // No switchable line is on, so nothing is selected.
                           EXPECT_EQ(dlg.RecordControlCombo().GetCurSel(), CB_ERR);
                           mixer->captureDevices[0].lines[0].on = true;  // switched on elsewhere meanwhile
                           dialogtest::Click(dlg, {400, 330});
                       }),
              IDOK);
    // OK stores no record control, and it leaves alone the line that was switched on meanwhile.
    EXPECT_EQ(GeneralText(config::kRecordDevice), "");
    EXPECT_TRUE(mixer->captureDevices[0].lines[0].on);

    // With no devices at all the dialog says so, whatever the mixing, and
    // OK stores empty texts.
    WriteConfigString(config::kGeneral, config::kInputDevice, "");
    std::vector<stAudioDeviceInfo> none;
    CPreferencesDlg empty(nullptr, &none);
    EXPECT_EQ(RunModal(empty,
                       [&] {
                           // rfind at position 0 checks that the hint begins with the sentence.
                           EXPECT_EQ(empty.GetDeviceHint().rfind("No sound input device was found.", 0), 0u);
                           empty.MixingCombo().SetCurSel(1);
                           empty.UpdateDeviceHint();
                           EXPECT_EQ(empty.GetDeviceHint().rfind("No sound input device was found.", 0), 0u);
                           dialogtest::Click(empty, {400, 330});
                       }),
              IDOK);
    // With nothing to choose, the stored input device stays empty.
    EXPECT_EQ(GeneralText(config::kInputDevice), "");
}

TEST_F(Preferences, TheDevicesAreThoseThereNowAndAGoneChoiceIsShownGoneAndKept)
{
    mixer->devices.resize(2);
    mixer->devices[0].productName = "A";
    mixer->devices[1].productName = "A more";
    WriteConfigString(config::kGeneral, config::kInputDevice, "USB Headset");
    WriteConfigString(config::kGeneral, config::kRecordDevice, "Headset Mic");
    // With no list given, the dialog reads its devices from the installed mixer.
    CPreferencesDlg dlg;  // the program's own list, read now
    const auto listed = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < dlg.InputDeviceCombo().GetCount(); ++i)
            names.push_back(dlg.InputDeviceCombo().GetLBText(i));
        return names;
    };
    // A gone choice is listed after the present devices, its name followed by kNotConnected.
    const std::string gone = std::string("USB Headset") + CPreferencesDlg::kNotConnected;
    EXPECT_EQ(RunModal(dlg,
                       [&] {
                           EXPECT_EQ(listed(), (std::vector<std::string>{"A", "A more", gone}));
                           EXPECT_EQ(dlg.InputDeviceCombo().GetSelectedText(), gone);
                           // A gone device has no lines to offer.
                           EXPECT_EQ(dlg.RecordControlCombo().GetCount(), 0);
                           // A device plugged in while it is open is listed;
                           // the choice stays the gone one.
                           mixer->devices.push_back({});
                           mixer->devices.back().productName = "B";
                           // TellChanged reports the change, and the dialog rebuilds its list from
                           // the event loop. The test runs the loop until the count changes or the
                           // limit passes.
                           mixer->TellChanged();
                           EXPECT_TRUE(RunLoopUntil([&] { return listed().size() == 4; }, 5000));
                           // A new device is listed before the gone entry, which stays selected.
                           EXPECT_EQ(listed(), (std::vector<std::string>{"A", "A more", "B", gone}));
                           EXPECT_EQ(dlg.InputDeviceCombo().GetSelectedText(), gone);
                           // The device chosen now goes: it is shown gone in
                           // its turn, and its lines with it.
                           dlg.InputDeviceCombo().SetCurSel(1);
                           dlg.OnSelchangeInputDevice();
                           ASSERT_EQ(dlg.RecordControlCombo().GetCount(), 3);
                           // Removes "A more", the device just chosen.
                           mixer->devices.erase(mixer->devices.begin() + 1);
                           mixer->TellChanged();
                           EXPECT_TRUE(RunLoopUntil([&] { return listed().size() == 3; }, 5000));
                           // The old gone entry is dropped because the choice is now "A more",
                           // which is shown gone at the end. Its lines are cleared.
                           EXPECT_EQ(listed(), (std::vector<std::string>{"A", "B", "A more (not connected)"}));
                           EXPECT_EQ(dlg.RecordControlCombo().GetCount(), 0);
                           // Back again: chosen as it was, with its lines.
                           mixer->devices.push_back({});
                           mixer->devices.back().productName = "A more";
                           mixer->TellChanged();
                           // Its return lists "A more" without the suffix and reselects it with
                           // its three lines.
                           EXPECT_TRUE(RunLoopUntil([&] { return listed().size() == 3 && listed()[2] == "A more"; },
                                                    5000));
                           EXPECT_EQ(dlg.InputDeviceCombo().GetSelectedText(), "A more");
                           EXPECT_EQ(dlg.RecordControlCombo().GetCount(), 3);
                           // OK on a gone choice keeps it, and its record control.
                           mixer->devices.pop_back();
                           mixer->TellChanged();
                           EXPECT_TRUE(RunLoopUntil([&] { return listed().size() == 3 && listed()[2] != "A more"; },
                                                    5000));
                           // OK is pressed while "A more" is gone.
                           dialogtest::Click(dlg, {400, 330});
                       }),
              IDOK);
    // The stored name has no suffix. The record control stored before is kept, since none could be
    // shown.
    EXPECT_EQ(GeneralText(config::kInputDevice), "A more");
    EXPECT_EQ(GeneralText(config::kRecordDevice), "Headset Mic");
}

TEST_F(Preferences, BrowsePutsTheChosenFolderInTheField)
{
    WriteConfigString(config::kGeneral, config::kFolder, "/kept/folder");
    CPreferencesDlg dlg(nullptr, &devices);
    ASSERT_TRUE(dlg.Create(CPreferencesDlg::IDD));
    EXPECT_EQ(dlg.FolderEdit().GetText(), "/kept/folder");
    // An empty answer is a cancelled chooser, and the field keeps its text.
    AnswerChooser({});
    dlg.OnBrowseFolder();
    EXPECT_EQ(dlg.FolderEdit().GetText(), "/kept/folder");
    AnswerChooser({dir.Path()});
    dlg.OnBrowseFolder();
    EXPECT_EQ(choosers.back().kind, FileDialogKind::Folder);
    // The chooser opens on the field's current folder.
    EXPECT_EQ(choosers.back().initialFolder, "/kept/folder");
    EXPECT_EQ(dlg.FolderEdit().GetText(), dir.Path());
    // GetOutputFolder reports the field's text.
    EXPECT_EQ(dlg.GetOutputFolder(), dir.Path());
    // A path config.ini could not keep whole is refused with a word why.
    AnswerChooser({"/" + std::string(300, 'x')});
    dlg.OnBrowseFolder();
    EXPECT_EQ(dlg.FolderEdit().GetText(), dir.Path());
    EXPECT_EQ(boxes.size(), 1u);
    dlg.DestroyWindow();
    EXPECT_EQ(GeneralText(config::kFolder), "/kept/folder");  // nothing stored without OK
}

}  // namespace
