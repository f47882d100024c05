// The main window's one entry for what users and workers ask of it: the
// player command message, and the image buttons' commands.
#include "kvostudio/kvostudiodlg.h"

#include "kvostudio/aboutdlg.h"
#include "kvostudio/fecfiledialog.h"
#include "kvostudio/menuresource.h"
#include "kvostudio/playercommand.h"
#include "kvostudio/playlistdlg.h"
#include "kvostudio/preferencesdlg.h"
#include "kvostudio/serviceconfig.h"
#include "kvostudio/skinmenu.h"
#include "kvostudio/uploadimpl.h"
#include "kvostudio/windowcommands.h"
#include "platform/shell/web_page.h"
#include "platform/window/window_iconify.h"

using namespace platform;

namespace {

constexpr char kMusicFilter[] = "Music (*.kvo,.*mp3) | *.kvo;*.mp3|";

// The buttons (and the menu entries that press them) that would change what
// plays: a take allows none of them, whichever way they are reached.
bool ChangesWhatPlays(UINT id)
{
    switch (id) {
    case CKvoStudioDlg::kIdPlay:
    case CKvoStudioDlg::kIdPause:
    case CKvoStudioDlg::kIdStop:
    case CKvoStudioDlg::kIdPrevious:
    case CKvoStudioDlg::kIdNext:
    case CKvoStudioDlg::kIdOpenFile:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Unpacks the message for OnPlayerCommand: wParam carries the command code and lParam its value,
// which is an UploadResult pointer for the upload codes, an int for the sign-in codes, and a token
// for m_serviceCalls.
LRESULT CKvoStudioDlg::OnPlayerCommandMsg(const Message& m)
{
    return OnPlayerCommand(m.wParam, m.lParam);
}

LRESULT CKvoStudioDlg::OnPlayerCommand(WPARAM code, LPARAM value)
{
    // The cast is made for every code, but only the upload cases read it; for any other code the
    // pointer is ignored.
    auto* result = reinterpret_cast<UploadResult*>(value);
    switch (code) {
    // Menu entries that press a button go through OnButtonCommand, so the recording lock applies
    // to them as it does to the buttons.
    case menuid::kOpenFile:
        OnButtonCommand(kIdOpenFile);
        break;
    case menuid::kKvoDownload:
    case menuid::kKvoConvert:
    case menuid::kKvoFiles:
    case menuid::kAddKvoDownload:
        OpenServicePage(ServicePages::kMyKvo);
        break;
    case menuid::kExit:
        OnButtonCommand(kIdClose);
        break;
    case menuid::kPlay:
    case menuid::kListPlay:
        OnButtonCommand(kIdPlay);
        break;
    case menuid::kPause:
        OnButtonCommand(kIdPause);
        break;
    case menuid::kStop:
        OnButtonCommand(kIdStop);
        break;
    case menuid::kNext:
        OnButtonCommand(kIdNext);
        break;
    case menuid::kPrevious:
        OnButtonCommand(kIdPrevious);
        break;
    case menuid::kShuffle:
        OnButtonCommand(kIdShuffle);
        break;
    // SetRepeatMode takes an index into its look table, not the stored mode: Off passes 1, which
    // stores 2 with the off images; All passes 2, which stores 0; One passes 0, which stores 1.
    case menuid::kRepeatOff:
        SetRepeatMode(1);
        break;
    case menuid::kRepeatAll:
        SetRepeatMode(2);
        break;
    case menuid::kRepeatOne:
        SetRepeatMode(0);
        break;
    // Step 1 raises the music slider by 10 and caps it at 100, so 95 becomes 100; step 2 lowers it
    // by 10 and floors it at 0. Both then apply the new level.
    case menuid::kVolumeUp:
        ApplyVolume(1);
        break;
    case menuid::kVolumeDown:
        ApplyVolume(2);
        break;
    case menuid::kUccEditor:
        OpenServicePage(ServicePages::kEditor);
        break;
    case menuid::kPreferences:
        ShowPreferences();
        break;
    case menuid::kHelp:
        OpenServicePage(ServicePages::kHelp);
        break;
    case menuid::kYourAccount:
    case menuid::kMyPellamBox:
        OpenServicePage(ServicePages::kEditAccount);
        break;
    case menuid::kSiteHome:
        OpenServicePage(ServicePages::kHome);
        break;
    case menuid::kAbout: {
        CAboutDlg about(this);
        RunModal(about);
        break;
    }
    case menuid::kBuyTicket:
    case menuid::kListBuyTicket:
        OpenServicePage(ServicePages::kTicket);
        break;
    case menuid::kUccFiles:
        OpenServicePage(ServicePages::kMyAudio);
        break;
    case menuid::kToMobile:
        TransferToMobile();
        break;
    case menuid::kFromMobile:
        TransferFromMobile();
        break;
    case menuid::kUccUpload:
        UploadUccFile();
        break;
    case menuid::kAddFiles:
        OnButtonCommand(kIdAddFiles);
        break;
    // Recording and upload workers report back through these codes, so their results are handled
    // here on the window's own thread.
    case ID_CMD_RECORDING_DONE:
        OnRecordingDone();
        break;
    case ID_CMD_RECORDING_INPUT_GONE:
        OnRecordingInputGone();
        break;
    case ID_CMD_RECORDING_FAILED:
        OnRecordingFailed();
        break;
    case ID_CMD_UPLOAD_DONE:
        OnUploadDone(result);
        break;
    case ID_CMD_UPLOAD_FAILED:
    case ID_CMD_RELAY_UPLOAD_FAILED:
        OnUploadFailed(result);
        break;
    case ID_CMD_RELAY_UPLOAD_DONE:
        OnRelayUploadDone(result);
        break;
    case ID_CMD_SIGNIN_MENU:
        OnButtonCommand(kIdSignIn);
        break;
    // Play is posted by PlayNext, PlayPrevious and the list, so a take may have started between
    // posting and delivery; the check is made again here.
    case ID_CMD_PLAY:
        // No list action may restart playback under a recording.
        if (IsRecording())
            return 0;
        PlayCurrentOnceRead();
        break;
    case ID_CMD_STOP:
        if (IsRecording())
            return 0;
        StopPlayback();
        break;
    case ID_CMD_SIGNED_IN:
        OnSignedIn(static_cast<int>(value));
        break;
    case ID_CMD_SIGNIN_FAILED:
        OnSignInFailed(static_cast<int>(value));
        break;
    case ID_CMD_LYRICS_CLOSED:
        ToggleLyrics();
        break;
    case ID_CMD_UPLOAD_RECORDING:
        UploadRecording();
        break;
    // The value goes to Finish unchanged.
    case ID_CMD_SERVICE_CALL_DONE:
        m_serviceCalls.Finish(value);
        break;
    default:
        break;
    }
    // Every handled or unknown code returns 1; only a play or stop refused under a recording
    // returns 0.
    return 1;
}

void CKvoStudioDlg::OnButtonCommand(UINT id)
{
    // This check runs before the switch, so a refused id does nothing at all, whether it came from
    // a button or a menu entry.
    if (IsRecording() && ChangesWhatPlays(id))
        return;
    switch (id) {
    case kIdClose:
        EndDialog(IDOK);
        break;
    case kIdMinimize:
        MinimizeWindow(*this);
        break;
    case kIdPlay:
        PlayCurrentOnceRead();
        break;
    case kIdStop:
        StopPlayback();
        break;
    case kIdPrevious:
        PlayPrevious();
        break;
    case kIdNext:
        PlayNext();
        break;
    case kIdOpenFile:
        // A cancelled chooser changes nothing: no row is chosen, nothing
        // starts.
        if (!AddFiles())
            break;
        m_pPlayList->SelectIndex(m_pPlayList->GetItemCount());
        PlayCurrentOnceRead();
        break;
    case kIdPause:
        PausePlayback();
        break;
    case kIdRecord:
        StartRecording();
        break;
    case kIdStopRecording:
        ToggleRecording();
        break;
    // The stored mode is passed back as the table index, so each press steps it: 0 becomes 1, 1
    // becomes 2 and 2 becomes 0. That cycles the button through all, one and off.
    case kIdRepeat:
        SetRepeatMode(m_repeat);
        break;
    case kIdShuffle:
        ToggleShuffle();
        break;
    case kIdLyrics:
        ToggleLyrics();
        break;
    case kIdSignIn:
    case kIdSignOut:
        // Both buttons open the same menu; 0 asks for no command afterwards, unlike the upload
        // path, which passes ID_CMD_UPLOAD_RECORDING.
        ShowSignInMenu(0);
        break;
    case kIdMuteMusic:
        // forceOff 0 lets ToggleMute flip the channel rather than force it muted.
        ToggleMute(kMusic, kIdMuteMusic, 0);
        break;
    case kIdMuteVocal:
        ToggleMute(kVocal, kIdMuteVocal, 0);
        break;
    case kIdMuteMic:
        ToggleMute(kMicrophone, kIdMuteMic, 0);
        break;
    case kIdPersonalPullDown: {
        // Wide enough for its widest entry in the face in use, its right
        // edge kept under the bar's.
        const int width = CSkinMenu::WidthFor(IDR_PRIVATEBAR, 76);
        // The left edge is the bar's right edge minus the width; with a right edge at 200 and a
        // width of 90, the menu spans 110 to 200.
        PullDownMenu(IDR_PRIVATEBAR, kPersonalRect.right - width, width);
        break;
    }
    case kIdTransferPullDown:
        // This menu hangs from the same bar's left edge and grows rightward.
        PullDownMenu(IDR_TRANSFER_KVO, kPersonalRect.left, CSkinMenu::WidthFor(IDR_TRANSFER_KVO, 82));
        break;
    case kIdAddFiles:
        AddFiles();
        break;
    default:
        break;
    }
}

void CKvoStudioDlg::PullDownMenu(unsigned menuId, int x, int width)
{
    // The menu drops from the bar's bottom edge; the point is converted to screen coordinates
    // before it is handed to CSkinMenu::Show.
    const Point at = ClientToScreen(Point{x, kPersonalRect.bottom});
    CSkinMenu::Show(this, at.x, at.y, width, menuId, false);
}

void CKvoStudioDlg::ShowPreferences()
{
    CPreferencesDlg preferences(this);
    RunModal(preferences);
}

void CKvoStudioDlg::OpenServicePage(const ServicePage& page)
{
    const std::string address = PageAddress(page);
    // An empty address means there is no page to open, so the user is told instead of being sent
    // an empty link.
    if (address.empty()) {
        ShowInfo(kNoServiceText);
        return;
    }
    OpenWebPage(MakeServiceUrl(address));
}

bool CKvoStudioDlg::AddFiles()
{
    // An open dialog with multiple selection, limited by kMusicFilter, so several songs can be
    // added at once.
    CFECFileDialog dlg(true, nullptr, nullptr, OFN_ALLOWMULTISELECT, kMusicFilter, this);
    if (dlg.DoModal() != IDOK)
        return false;
    std::vector<std::string> paths;
    // GetNextPathName advances pos and leaves it null after the last chosen file, which ends the
    // loop.
    for (POSITION pos = dlg.GetStartPosition(); pos;)
        paths.push_back(dlg.GetNextPathName(pos));
    m_pPlayList->AddFiles(paths);
    // True means the user confirmed the chooser; it says nothing about whether the list accepted
    // the paths.
    return true;
}
