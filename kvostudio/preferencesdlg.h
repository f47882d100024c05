#pragma once
// The recording preferences (Option menu): the MP3 bit rate, whether the
// take is mixed in software or by the sound card's stereo mix, the output
// folder for saved recordings, the audio input device and its record
// control (input line). They live in config.ini's GENERAL section; OK
// stores them and switches the chosen input line on. A plain dialog in the
// desktop's ordinary look, not skinned.
//
// The devices listed are those there when the dialog opens, followed while
// it is open where the mixer tells of changes. A chosen device that is not
// there is listed last, marked as not connected; OK keeps it chosen.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "kvostudio/mixer.h"
#include "platform/window/combo_box.h"
#include "platform/window/dialog.h"
#include "platform/window/edit.h"
#include "platform/window/push_button.h"
#include "platform/window/static_text.h"

class CPreferencesDlg : public platform::Dialog {
public:
    enum { IDD = 157 };
    static constexpr int kBitrateCombo = 1002;
    static constexpr int kMixingCombo = 1003;
    static constexpr int kFolderEdit = 1004;
    static constexpr int kBrowseButton = 1005;
    static constexpr int kInputDeviceCombo = 1006;
    static constexpr int kRecordControlCombo = 1007;
    static constexpr int kDeviceHint = 1012;
    static constexpr int kMixingNote = 1013;
    static constexpr platform::Size kWindowSize{470, 360};
    // Posted by the mixer's watch when the devices may have changed.
    static constexpr platform::UINT kMsgDevicesChanged = platform::WM_APP + 1201;
    // After the name of a chosen device that is not there.
    static constexpr char kNotConnected[] = " (not connected)";

    // Reads GENERAL bitrate, mixing (and writes mixing back) and folder;
    // an empty folder becomes the default output folder. The device list
    // is the program's, read anew from the mixer when the dialog opens and
    // whenever it changes (g_AudioDeviceList), unless another is given.
    explicit CPreferencesDlg(platform::Window* parent = nullptr,
                             const std::vector<stAudioDeviceInfo>* devices = nullptr);
    ~CPreferencesDlg() override;

    // Stored bitrate code <-> the bitrate combo's index: code 0 (and any
    // unknown code) is 128 kbit/s at index 1, code 1 is 192 at index 2,
    // code 2 is 64 at index 0; an index other than 0..2 gives code 1.
    static int BitrateCodeToIndex(int code);
    static int BitrateIndexToCode(int index);

    // The default output folder: Quorvel/KVOstudio/Output in the user's
    // home folder ("/" when there is none).
    static std::string DefaultOutputFolder();

    // 1 when that input line of that capture device is switched on.
    static int IsInputLineEnabled(const std::string& device, const std::string& line);
    // Switches that input line of that capture device on (kvostudio/mixer.h).
    static void EnableInputLine(const std::string& device, const std::string& line);

    // Shows the hint for the mixing type chosen now, or that no input
    // device was found.
    void UpdateDeviceHint();
    // The input device choice changed: lists its lines and picks the
    // stored record control.
    void OnSelchangeInputDevice();
    // The mixing choice changed: the hint follows it, and stereo mixing
    // chooses the device that records what the program plays.
    void OnMixingChanged();
    // Browses for the output folder.
    void OnBrowseFolder();

    const std::string& GetOutputFolder() const { return m_outputFolder; }
    int GetMixingType() const { return m_mixingType; }
    platform::ComboBox& BitrateCombo() { return m_bitrateCombo; }
    platform::ComboBox& MixingCombo() { return m_mixingCombo; }
    platform::ComboBox& InputDeviceCombo() { return m_inputDeviceCombo; }
    platform::ComboBox& RecordControlCombo() { return m_recordControlCombo; }
    platform::EditBox& FolderEdit() { return m_folderEdit; }
    std::string GetDeviceHint() const { return m_hint.GetWindowText(); }

    const platform::MessageMap* GetMessageMap() const override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void CreateControls();
    void FillRecordControls(int deviceIndex);
    // Lists the devices, the gone one last; selects the entry of `shown`
    // (a device's name), or none.
    void FillDevices(const std::string& shown);
    // True for the entry of the chosen device that is not there.
    bool IsGoneEntry(int index) const;
    // The name of the device the combo shows chosen; empty for none.
    std::string ShownDevice() const;
    void WatchDevices();
    platform::LRESULT OnDevicesChanged(const platform::Message& m);
    platform::LRESULT OnDestroy(const platform::Message& m);
    // The devices listed and the one shown, for whoever follows the
    // program's debug lines.
    void TellDeviceList() const;
    platform::LRESULT OnPaint(const platform::Message& m);
    platform::LRESULT OnEraseBkgnd(const platform::Message& m);
    platform::LRESULT OnLButtonDown(const platform::Message& m);

    platform::ComboBox m_bitrateCombo;
    platform::ComboBox m_mixingCombo;
    int m_bitrateCode = 0;
    int m_mixingType = 0;
    std::string m_outputFolder;
    platform::ComboBox m_inputDeviceCombo;
    platform::ComboBox m_recordControlCombo;

    const std::vector<stAudioDeviceInfo>* m_devices;
    // The list is the program's, read from the mixer and followed.
    bool m_live = false;
    // A chosen device that is not there: listed, marked, until it is back.
    std::string m_goneDevice;
    std::unique_ptr<platform::MixerWatch> m_watch;
    // Set while a change notice is on its way, so that a burst posts one.
    std::shared_ptr<std::atomic<bool>> m_changePosted = std::make_shared<std::atomic<bool>>(false);
    platform::EditBox m_folderEdit;
    platform::PushButton m_browseButton;
    platform::PushButton m_okButton;
    platform::PushButton m_closeButton;
    platform::StaticText m_hint;
    platform::StaticText m_mixingNote;
};
