/*
 * Builds and runs the recording preferences dialog. The constructor reads the stored values,
 * OnInitDialog creates and fills the controls, and OnOK writes everything back to config and
 * switches the chosen input line on. The device combo lists *m_devices, which is either the
 * program's live list or one given. While live, a mixer watch posts kMsgDevicesChanged, and
 * OnDevicesChanged rereads the list and refills both device combos, keeping the shown device and
 * line. A stored device missing from the list is kept in m_goneDevice and listed last with
 * kNotConnected. IsGoneEntry and ShownDevice rely on that entry sitting at index
 * m_devices->size().
 */
#include "kvostudio/preferencesdlg.h"

#include <algorithm>

#include "kvostudio/lang.h"
#include "kvostudio/settings.h"
#include "kvostudio/skinframe.h"
#include "platform/draw/font.h"
#include "platform/fs/known_folders.h"
#include "platform/window/debug_output.h"
#include "platform/window/file_dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/paint_dc.h"
#include "platform/window/ui_loop.h"

using namespace platform;

namespace {

constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kCaptionFill = RGB(255, 255, 255);
constexpr COLORREF kBorder = RGB(130, 135, 144);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr int kCaptionHeight = 24;
constexpr char kTitle[] = "Preferences";
constexpr char kMicrophoneHint[] = "Select the device name including 'Microphone,Mic,Front Mic'.";
// What records the program's own sound on Linux: the sound server's
// monitor of the speakers, or ALSA's loopback card where there is no server.
constexpr char kStereoMixHint[] =
    "Select the device named 'Monitor of' the speakers you listen on (or 'Loopback' where the desktop has no "
    "sound server).";
constexpr char kNoInputDeviceText[] =
    "No sound input device was found. Connect a microphone, then open the preferences again.";
constexpr char kMixingNoteText[] = "( Software Mixing option do recording by mixing accompaniment with your voice)";
// Each limit leaves one byte of the config capacity for the terminating NUL.
constexpr size_t kDeviceTextLimit = config::kDeviceCapacity - 1;
constexpr size_t kFolderLimit = config::kFolderCapacity - 1;

struct Label {
    const char* text;
    Rect rect;
};
// These texts are drawn by OnPaint rather than made into controls. Their client rectangles line up
// with the controls placed in CreateControls.
constexpr Label kLabels[] = {
    {"Record Option ", {12, 32, 200, 50}},
    {"Format :", {24, 58, 124, 76}},
    {"MP3", {130, 58, 200, 76}},
    {"Bitrate :", {24, 86, 124, 104}},
    {"(higher bitrate larger the file size)", {258, 86, 460, 104}},
    {"Mixing type :", {24, 114, 124, 132}},
    {"Output folder :", {24, 168, 124, 186}},
    {"Audio input device :", {24, 206, 150, 224}},
    {"Audio record control :", {24, 234, 150, 252}},
};

std::string ReadGeneralText(const char* key, int capacity)
{
    // The buffer starts zeroed, and returning data() takes the text up to its first NUL. A failed
    // read gives an empty string.
    std::vector<char> buffer(static_cast<size_t>(capacity), '\0');
    int size = capacity;
    if (!ReadConfigString(config::kGeneral, key, buffer.data(), &size))
        return {};
    return buffer.data();
}

// The entry a stored name stands for: the entry equal to it (letter case
// aside), else the first that begins with it searching from the second
// entry round to the first; CB_ERR when none does or nothing is stored.
int FindStoredEntry(const ComboBox& combo, const std::string& stored)
{
    // An empty name is refused here rather than passed on as a prefix.
    if (combo.GetCount() == 0 || stored.empty())
        return CB_ERR;
    const int exact = combo.FindStringExact(0, stored);
    return exact != CB_ERR ? exact : combo.FindString(0, stored);
}

// The entry to choose for a stored name: as above, else the first entry.
int PickEntry(const ComboBox& combo, const std::string& stored)
{
    if (combo.GetCount() == 0)
        return CB_ERR;
    const int found = FindStoredEntry(combo, stored);
    // Falls back to index 0, so a non-empty combo always ends up with a selection.
    return found != CB_ERR ? found : 0;
}

// The entry of exactly that device name; CB_ERR for none.
int FindDevice(const ComboBox& combo, const std::string& name)
{
    // Exact match only, unlike FindStoredEntry: "Mic" does not select "Mic 2".
    return name.empty() ? CB_ERR : combo.FindStringExact(0, name);
}

// Cuts text to at most limit bytes without splitting a UTF-8 sequence. The loop steps back over
// continuation bytes (10xxxxxx) at the cut point. Example: limit 4 on "abcé" (a b c C3 A9):
// text[4] is A9, a continuation byte, so end becomes 3; text[3] is C3, which is not, so the result
// is "abc".
std::string Limited(std::string text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

}  // namespace

CPreferencesDlg::CPreferencesDlg(Window* parent, const std::vector<stAudioDeviceInfo>* devices)
    : Dialog(IDD, parent), m_devices(devices ? devices : &g_AudioDeviceList), m_live(devices == nullptr)
{
    ReadConfigInt(config::kGeneral, config::kBitrate, &m_bitrateCode);
    ReadConfigInt(config::kGeneral, config::kMixing, &m_mixingType);
    // The mixing value is written back at once, even if the dialog is later cancelled.
    WriteConfigInt(config::kGeneral, config::kMixing, m_mixingType);
    m_outputFolder = ReadGeneralText(config::kFolder, config::kFolderCapacity);
    if (m_outputFolder.empty())
        m_outputFolder = DefaultOutputFolder();
}

CPreferencesDlg::~CPreferencesDlg() = default;

int CPreferencesDlg::BitrateCodeToIndex(int code)
{
    switch (code) {
    case 1:
        return 2;
    case 2:
        return 0;
    default:
        return 1;
    }
}

int CPreferencesDlg::BitrateIndexToCode(int index)
{
    switch (index) {
    case 0:
        return 2;
    case 1:
        return 0;
    default:
        return 1;
    }
}

std::string CPreferencesDlg::DefaultOutputFolder()
{
    const std::string home = EnvironmentValue("HOME");
    // A HOME that is unset or not absolute gives "/".
    if (home.empty() || home[0] != '/')
        return "/";
    // Adding the slash only when missing means "/home/u" and "/home/u/" both give
    // "/home/u/Quorvel/KVOstudio/Output".
    const std::string base = home.back() == '/' ? home : home + "/";
    return base + "Quorvel/KVOstudio/Output";
}

int CPreferencesDlg::IsInputLineEnabled(const std::string& device, const std::string& line)
{
    return IsCaptureInputLineEnabled(device, line);
}

void CPreferencesDlg::EnableInputLine(const std::string& device, const std::string& line)
{
    EnableCaptureInputLine(device, line);
}

const MessageMap* CPreferencesDlg::GetMessageMap() const
{
    using M = MessageMap;
    // Built once and chained to Dialog's map, so messages not listed here reach the base dialog.
    static const M map(Dialog::GetMessageMap(), {
        OnComboSelChange(kMixingCombo, &CPreferencesDlg::OnMixingChanged),
        OnComboSelChange(kInputDeviceCombo, &CPreferencesDlg::OnSelchangeInputDevice),
        M::OnCommand(kBrowseButton, &CPreferencesDlg::OnBrowseFolder),
        M::On(WM_PAINT, &CPreferencesDlg::OnPaint),
        M::On(WM_ERASEBKGND, &CPreferencesDlg::OnEraseBkgnd),
        M::On(WM_LBUTTONDOWN, &CPreferencesDlg::OnLButtonDown),
        M::On(kMsgDevicesChanged, &CPreferencesDlg::OnDevicesChanged),
        M::On(WM_DESTROY, &CPreferencesDlg::OnDestroy),
    });
    return &map;
}

void CPreferencesDlg::CreateControls()
{
    const std::string face = g_LanguageSettings.GetLanguageFontName();
    // Positions are client coordinates below the 24-pixel caption band. The close button is placed
    // from kWindowSize's width.
    m_bitrateCombo.Create(WS_VISIBLE, RectOfSize(130, 84, 120, 22), this, kBitrateCombo);
    m_mixingCombo.Create(WS_VISIBLE, RectOfSize(130, 112, 200, 22), this, kMixingCombo);
    m_mixingNote.Create(kMixingNoteText, WS_VISIBLE, {24, 140, 460, 158}, this, kMixingNote, StaticText::kSingleLine);
    m_folderEdit.Create(WS_VISIBLE, RectOfSize(130, 166, 280, 22), this, kFolderEdit);
    m_browseButton.Create("...", WS_VISIBLE, RectOfSize(416, 166, 30, 22), this, kBrowseButton);
    m_inputDeviceCombo.Create(WS_VISIBLE, RectOfSize(156, 204, 290, 22), this, kInputDeviceCombo);
    m_recordControlCombo.Create(WS_VISIBLE, RectOfSize(156, 232, 290, 22), this, kRecordControlCombo);
    m_hint.Create("", WS_VISIBLE, {24, 264, 446, 298}, this, kDeviceHint);
    m_okButton.Create("OK", WS_VISIBLE, RectOfSize(370, 318, 80, 26), this, IDOK);
    m_closeButton.Create("x", WS_VISIBLE, RectOfSize(kWindowSize.cx - 24, 3, 20, 18), this, IDCANCEL);
    for (ComboBox* c : {&m_bitrateCombo, &m_mixingCombo, &m_inputDeviceCombo, &m_recordControlCombo})
        c->SetFontFace(face);
    for (StaticText* s : {&m_mixingNote, &m_hint}) {
        s->SetFontFace(face);
        s->SetColours(kText, kFace);
    }
    for (PushButton* b : {&m_browseButton, &m_okButton, &m_closeButton})
        b->SetFontFace(face);
    m_folderEdit.SetFontFace(face);
    // Keeps a typed path within what config can store, the same bound OnBrowseFolder checks.
    m_folderEdit.SetLimitText(kFolderLimit);
}

bool CPreferencesDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    SetWindowText(kTitle);
    // The window is sized before CreateControls because the close button's place is taken from
    // kWindowSize.
    SetWindowPos(0, 0, kWindowSize.cx, kWindowSize.cy, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    SetBackgroundColour(kFace);
    CreateControls();

    // The entry order must match BitrateCodeToIndex.
    m_bitrateCombo.AddString("64");
    m_bitrateCombo.AddString("128 (default)");
    m_bitrateCombo.AddString("192");
    // The mixing combo's index is stored as m_mixingType itself; index 1 is stereo mixing
    // throughout this file.
    m_mixingCombo.AddString("Software Mixing(default)");
    m_mixingCombo.AddString("Stereo mixing");
    m_bitrateCombo.SetCurSel(BitrateCodeToIndex(m_bitrateCode));
    m_mixingCombo.SetCurSel(m_mixingType);
    m_folderEdit.SetText(m_outputFolder);

    if (m_live) {
        // The global list is rebuilt before any combo is filled, and the watch starts only once
        // the window handle exists.
        g_AudioDeviceList = BuildAudioDeviceList();
        WatchDevices();
    }
    UpdateDeviceHint();
    // The first fill selects nothing; the choice is made below.
    FillDevices("");
    // With nothing stored the recording uses the system's default input (or
    // the monitor for stereo mixing): that one is shown, not whichever the
    // sound server happens to list first. A stored device that is gone is
    // shown as gone, not replaced by the one that records in its place.
    const std::string stored = ReadGeneralText(config::kInputDevice, config::kDeviceCapacity);
    int chosen = FindStoredEntry(m_inputDeviceCombo, stored);
    if (chosen == CB_ERR && !stored.empty()) {
        m_goneDevice = stored;
        // Refilling with the stored name lists it last and selects it, so GetCurSel yields its
        // index.
        FillDevices(stored);
        chosen = m_inputDeviceCombo.GetCurSel();
    }
    if (chosen == CB_ERR)
        chosen = FindDevice(m_inputDeviceCombo, RecordingDeviceName(m_mixingType));
    // With no devices at all, chosen stays CB_ERR and FillRecordControls leaves the line combo
    // empty.
    if (chosen == CB_ERR && m_inputDeviceCombo.GetCount() > 0)
        chosen = 0;
    m_inputDeviceCombo.SetCurSel(chosen);
    FillRecordControls(chosen);
    // The line shown is the one switched on now, asked of the device chosen
    // above (the stored name may be only the beginning of its name).
    const std::string device = m_inputDeviceCombo.GetSelectedText();
    for (int i = 0; i < m_recordControlCombo.GetCount(); ++i)
        if (IsInputLineEnabled(device, m_recordControlCombo.GetLBText(i)) == 1) {
            m_recordControlCombo.SetCurSel(i);
            break;
        }
    TellDeviceList();
    return true;
}

void CPreferencesDlg::TellDeviceList() const
{
    // Gives for example "preferences: devices: A | B / chosen: B".
    std::string line = "preferences: devices: ";
    for (int i = 0; i < m_inputDeviceCombo.GetCount(); ++i)
        line += (i ? " | " : "") + m_inputDeviceCombo.GetLBText(i);
    DebugOutput(line + " / chosen: " + m_inputDeviceCombo.GetSelectedText() + "\n");
}

void CPreferencesDlg::FillDevices(const std::string& shown)
{
    m_inputDeviceCombo.ResetContent();
    for (const stAudioDeviceInfo& device : *m_devices)
        m_inputDeviceCombo.AddString(device.name);
    // A gone device that is listed again stops being gone, so it is not added twice.
    if (!m_goneDevice.empty() && m_inputDeviceCombo.FindStringExact(0, m_goneDevice) != CB_ERR)
        m_goneDevice.clear();
    if (!m_goneDevice.empty())
        m_inputDeviceCombo.AddString(m_goneDevice + kNotConnected);
    int at = FindDevice(m_inputDeviceCombo, shown);
    // The gone entry's text carries kNotConnected, so the exact search for the bare name cannot
    // find it. That name is mapped to the last entry instead.
    if (at == CB_ERR && !shown.empty() && shown == m_goneDevice)
        at = m_inputDeviceCombo.GetCount() - 1;
    m_inputDeviceCombo.SetCurSel(at);
}

bool CPreferencesDlg::IsGoneEntry(int index) const
{
    // Holds only while the combo was filled from the current *m_devices, since the gone entry is
    // appended right after those entries.
    return !m_goneDevice.empty() && index == static_cast<int>(m_devices->size());
}

std::string CPreferencesDlg::ShownDevice() const
{
    const int index = m_inputDeviceCombo.GetCurSel();
    if (index == CB_ERR)
        return {};
    // Gives the bare name, without the kNotConnected suffix shown in the combo.
    return IsGoneEntry(index) ? m_goneDevice : m_inputDeviceCombo.GetLBText(index);
}

void CPreferencesDlg::WatchDevices()
{
    const WindowHandle window = GetSafeHwnd();
    // The callback captures the window handle and a copy of the shared flag, not this, so it never
    // touches the dialog object.
    std::shared_ptr<std::atomic<bool>> posted = m_changePosted;
    m_watch = WatchMixer([window, posted] {
        // exchange(true) returns the previous value, so only the first change of a burst posts. If
        // posting fails, the flag is reset so that a later change tries again.
        if (!posted->exchange(true) && !platform::PostMessage(window, kMsgDevicesChanged, 0, 0))
            *posted = false;
    });
}

LRESULT CPreferencesDlg::OnDevicesChanged(const Message&)
{
    // Cleared first: a change while reading posts again.
    *m_changePosted = false;
    if (!m_live)
        return 0;
    std::vector<stAudioDeviceInfo> now = BuildAudioDeviceList();
    const auto same = [](const stAudioDeviceInfo& a, const stAudioDeviceInfo& b) {
        // Only names and input lines count; other device data may differ without a refill.
        return a.name == b.name && a.inputLines == b.inputLines;
    };
    // Most changes are of a level or a mute: the list stands as it is.
    if (std::equal(now.begin(), now.end(), m_devices->begin(), m_devices->end(), same))
        return 0;
    // Read before the list is replaced: ShownDevice relies on IsGoneEntry, which uses the current
    // m_devices->size().
    const std::string shown = ShownDevice();
    const std::string line = m_recordControlCombo.GetSelectedText();
    g_AudioDeviceList = std::move(now);
    // The device shown chosen stays so, marked as gone when it went.
    const bool there = std::any_of(g_AudioDeviceList.begin(), g_AudioDeviceList.end(),
                                   [&](const stAudioDeviceInfo& device) { return device.name == shown; });
    if (!shown.empty() && !there)
        m_goneDevice = shown;
    FillDevices(shown);
    // For the gone entry the index is past the list, so the line combo stays empty.
    FillRecordControls(m_inputDeviceCombo.GetCurSel());
    int at = FindDevice(m_recordControlCombo, line);
    if (at == CB_ERR && m_recordControlCombo.GetCount() > 0)
        at = PickEntry(m_recordControlCombo, ReadGeneralText(config::kRecordDevice, config::kDeviceCapacity));
    m_recordControlCombo.SetCurSel(at);
    UpdateDeviceHint();
    TellDeviceList();
    return 0;
}

LRESULT CPreferencesDlg::OnDestroy(const Message&)
{
    // No more notices for a window that goes.
    m_watch.reset();
    return Default();
}

void CPreferencesDlg::FillRecordControls(int deviceIndex)
{
    m_recordControlCombo.ResetContent();
    // The range check turns away both CB_ERR and the gone entry's index.
    if (!m_devices || deviceIndex < 0 || deviceIndex >= static_cast<int>(m_devices->size()))
        return;
    for (const std::string& line : (*m_devices)[deviceIndex].inputLines)
        m_recordControlCombo.AddString(line);
}

void CPreferencesDlg::UpdateDeviceHint()
{
    if (!m_devices || m_devices->empty())
        m_hint.SetText(kNoInputDeviceText);
    else
        m_hint.SetText(m_mixingCombo.GetCurSel() == 1 ? kStereoMixHint : kMicrophoneHint);
}

void CPreferencesDlg::OnMixingChanged()
{
    UpdateDeviceHint();
    // Stereo mixing records what the program plays: the monitor of the
    // output it plays to comes with it. Where there is none, the hint tells
    // the user what to choose.
    if (m_mixingCombo.GetCurSel() != 1)
        return;
    const int monitor = FindDevice(m_inputDeviceCombo, RecordingDeviceName(1));
    // Nothing changes when no monitor is listed or it is already chosen.
    if (monitor == CB_ERR || monitor == m_inputDeviceCombo.GetCurSel())
        return;
    m_inputDeviceCombo.SetCurSel(monitor);
    // The handler is called directly so that the line combo is refilled for the device just
    // selected.
    OnSelchangeInputDevice();
}

void CPreferencesDlg::OnSelchangeInputDevice()
{
    FillRecordControls(m_inputDeviceCombo.GetCurSel());
    const std::string stored = ReadGeneralText(config::kRecordDevice, config::kDeviceCapacity);
    // The stored record control is matched exactly, then as a prefix, and otherwise the first line
    // is chosen.
    m_recordControlCombo.SetCurSel(PickEntry(m_recordControlCombo, stored));
}

void CPreferencesDlg::OnBrowseFolder()
{
    FileDialogRequest request;
    request.kind = FileDialogKind::Folder;
    request.initialFolder = m_folderEdit.GetText();
    const FileDialogAnswer answer = ShowFileDialog(this, request);
    if (!answer.ok)
        return;
    const std::string& folder = answer.paths.front();
    // config.ini keeps at most 259 bytes of it; a longer path would come
    // back cut, naming another folder.
    if (folder.size() > kFolderLimit) {
        MessageBox(this, "The path of this folder is too long to be kept:\n" + folder, kTitle,
                   MB_OK | MB_ICONWARNING);
        return;
    }
    // Only a folder short enough to be stored reaches the edit box and m_outputFolder.
    m_folderEdit.SetText(folder);
    m_outputFolder = folder;
}

void CPreferencesDlg::OnOK()
{
    // The edit box may hold a typed path; its length is bounded by SetLimitText.
    m_outputFolder = m_folderEdit.GetText();
    m_bitrateCode = BitrateIndexToCode(m_bitrateCombo.GetCurSel());
    m_mixingType = m_mixingCombo.GetCurSel();
    bool stored = WriteConfigInt(config::kGeneral, config::kBitrate, m_bitrateCode);
    // Each write comes before the && on its line, so every write runs even after an earlier one
    // failed. stored ends true only when all of them succeeded.
    stored = WriteConfigInt(config::kGeneral, config::kMixing, m_mixingType) && stored;
    stored = WriteConfigString(config::kGeneral, config::kFolder, m_outputFolder.c_str()) && stored;
    // A gone device stays the choice, with the record control it had.
    const bool gone = IsGoneEntry(m_inputDeviceCombo.GetCurSel());
    const std::string device = Limited(gone ? m_goneDevice : m_inputDeviceCombo.GetSelectedText(), kDeviceTextLimit);
    const std::string line =
        gone ? ReadGeneralText(config::kRecordDevice, config::kDeviceCapacity)
             : Limited(m_recordControlCombo.GetSelectedText(), kDeviceTextLimit);
    stored = WriteConfigString(config::kGeneral, config::kInputDevice, device.c_str()) && stored;
    stored = WriteConfigString(config::kGeneral, config::kRecordDevice, line.c_str()) && stored;
    if (!stored)
        MessageBox(this, kConfigNotKeptText, kTitle, MB_OK | MB_ICONWARNING);
    // With no line chosen there is nothing to switch on; switching would
    // only turn every input of the device off.
    if (!gone && !line.empty())
        EnableInputLine(device, line);
    // Ends the dialog directly rather than through Dialog's own OK handling.
    EndDialog(IDOK);
}

LRESULT CPreferencesDlg::OnLButtonDown(const Message& m)
{
    const Point p = PointFromLParam(m.lParam);
    // Presses in the caption band drag the window, since the dialog draws its own caption.
    if (p.y < kCaptionHeight)
        skinframe::DragWindow(*this, p);
    return 0;
}

LRESULT CPreferencesDlg::OnEraseBkgnd(const Message&)
{
    // Reports the background as erased, since OnPaint fills the whole client area itself.
    return 1;
}

LRESULT CPreferencesDlg::OnPaint(const Message&)
{
    PaintDC dc(*this);
    const Rect client = GetClientRect();
    dc.FillSolidRect(client, kFace);
    dc.FillSolidRect({0, 0, client.right, kCaptionHeight}, kCaptionFill);
    dc.FrameRect(client, kBorder);
    const std::string face = g_LanguageSettings.GetLanguageFontName();
    // In GDI's convention, -12 asks for a character height of 12 pixels; weights 700 and 400 are
    // bold and normal.
    const Font caption(face, -12, 700);
    const Font normal(face, -12, 400);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kText);
    dc.SelectFont(&caption);
    dc.DrawText(GetWindowText(), {8, 0, 300, kCaptionHeight}, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectFont(&normal);
    for (const Label& label : kLabels)
        dc.DrawText(label.text, label.rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_SHRINKTOFIT);
    // Deselects the font before caption and normal are destroyed on return.
    dc.SelectFont(nullptr);
    return 0;
}
