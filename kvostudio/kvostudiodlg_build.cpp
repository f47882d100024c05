// The main window's skin build: bitmaps, sliders, buttons and child windows,
// in the order the window's creation runs them.
#include "kvostudio/kvostudiodlg.h"

#include "kvostudio/lcdwnd.h"
#include "kvostudio/libskin/hyperlink.h"
#include "kvostudio/libskin/menuex.h"
#include "kvostudio/libskin/skinbitmap.h"
#include "kvostudio/libskin/skinmanifest.h"
#include "kvostudio/messages.h"
#include "kvostudio/peakmeterctrl.h"
#include "kvostudio/playlistdlg.h"

using namespace platform;

namespace {

// How one level slider starts: its control id, its place on the skin, its starting thumb position,
// whether the user may drag it, and the channel state copied into m_levels.
struct LevelBar {
    int id;
    Rect rect;
    int position;
    bool input;
    LevelState state;
};

// Indexed by Channel (music, vocal, microphone), which is the order CreateVolumeBar walks. Only
// the music slider takes input at first, and only the music channel starts on and available. The
// vocal and microphone channels start muted and unavailable.
constexpr LevelBar kLevelBars[3] = {
    {CKvoStudioDlg::kIdMusicLevel, {262, 124, 319, 128}, 77, true, {100, 1, 1}},
    {CKvoStudioDlg::kIdVocalLevel, {262, 139, 319, 143}, 100, false, {100, 0, 0}},
    {CKvoStudioDlg::kIdMicLevel, {262, 153, 319, 157}, 77, false, {77, 0, 0}},
};

// One button: the slot it fills in both m_buttons and m_rects, its command id, its place, and the
// skin images for its normal, hover and pressed looks.
struct ButtonPlan {
    int slot;
    int id;
    Rect rect;
    const char* normal;
    const char* over;
    const char* press;
    const char* tip;  // null: none
};

// In the order the buttons are made.
const ButtonPlan kButtons[] = {
    {CKvoStudioDlg::kSlotClose, CKvoStudioDlg::kIdClose, {317, 7, 328, 18}, skin::kBtnClose, skin::kBtnCloseOver,
     skin::kBtnClosePress, nullptr},
    {CKvoStudioDlg::kSlotMinimize, CKvoStudioDlg::kIdMinimize, {300, 7, 311, 18}, skin::kBtnDown, skin::kBtnDownOver,
     skin::kBtnDownPress, nullptr},
    {CKvoStudioDlg::kSlotPlay, CKvoStudioDlg::kIdPlay, {49, 122, 60, 140}, skin::kBtnPlay, skin::kBtnPlayOver,
     skin::kBtnPlayPress, "Play"},
    {CKvoStudioDlg::kSlotStop, CKvoStudioDlg::kIdStop, {74, 122, 88, 140}, skin::kBtnStop, skin::kBtnStopOver,
     skin::kBtnStopPress, "Stop"},
    {CKvoStudioDlg::kSlotNext, CKvoStudioDlg::kIdNext, {101, 122, 118, 140}, skin::kBtnNext, skin::kBtnNextOver,
     skin::kBtnNextPress, "Next"},
    {CKvoStudioDlg::kSlotPrevious, CKvoStudioDlg::kIdPrevious, {20, 122, 37, 140}, skin::kBtnPrevious,
     skin::kBtnPreviousOver, skin::kBtnPreviousPress, "Previous"},
    {CKvoStudioDlg::kSlotRecord, CKvoStudioDlg::kIdRecord, {142, 122, 160, 149}, skin::kBtnRec, skin::kBtnRecOver,
     skin::kBtnRecPress, "Record"},
    {CKvoStudioDlg::kSlotStopRecording, CKvoStudioDlg::kIdStopRecording, {173, 122, 187, 140}, skin::kBtnStop,
     skin::kBtnStop, skin::kBtnStop, "Done"},
    {CKvoStudioDlg::kSlotRepeat, CKvoStudioDlg::kIdRepeat, {18, 147, 39, 168}, skin::kBtnAllOver, skin::kBtnAllOver,
     skin::kBtnAllPress, "Playlist/Song repeating"},
    {CKvoStudioDlg::kSlotShuffle, CKvoStudioDlg::kIdShuffle, {40, 147, 61, 168}, skin::kBtnShuffle, skin::kBtnShuffle,
     skin::kBtnShufflePress, "Playlist shuffling"},
    {CKvoStudioDlg::kSlotLyrics, CKvoStudioDlg::kIdLyrics, {61, 147, 82, 168}, skin::kBtnLyrics, skin::kBtnLyricsOver,
     skin::kBtnLyricsPress, "Lyrics view"},
    {CKvoStudioDlg::kSlotSignIn, CKvoStudioDlg::kIdSignIn, {284, 35, 331, 52}, skin::kBtnSignIn, skin::kBtnSignInOver,
     skin::kBtnSignInPress, nullptr},
    {CKvoStudioDlg::kSlotMuteMusic, CKvoStudioDlg::kIdMuteMusic, {250, 121, 257, 130}, skin::kBtnVolumeOn1,
     skin::kBtnVolumeOn1, skin::kBtnVolumeOn1, "All"},
    {CKvoStudioDlg::kSlotMuteVocal, CKvoStudioDlg::kIdMuteVocal, {250, 136, 257, 145}, skin::kBtnVolumeOn2,
     skin::kBtnVolumeOn2, skin::kBtnVolumeOn2, "Vocal"},
    {CKvoStudioDlg::kSlotMuteMic, CKvoStudioDlg::kIdMuteMic, {250, 151, 257, 160}, skin::kBtnVolumeOn3,
     skin::kBtnVolumeOn3, skin::kBtnVolumeOn3, "Mic"},
    {CKvoStudioDlg::kSlotTransferPullDown, CKvoStudioDlg::kIdTransferPullDown, {163, 35, 178, 50},
     skin::kBtnPullDown2, skin::kBtnPullDownOver2, skin::kBtnPullDownPress2, nullptr},
    {CKvoStudioDlg::kSlotPersonalPullDown, CKvoStudioDlg::kIdPersonalPullDown, {243, 35, 258, 50},
     skin::kBtnPullDown, skin::kBtnPullDownOver, skin::kBtnPullDownPress, nullptr},
};

// The repeat code that SetRepeatMode turns into 'code'.
int PredecessorOf(int code)
{
    // The codes run in the cycle 0, 1, 2, and this steps one back. For example, m_repeat 0 gives
    // 2, so SetRepeatMode lands on 0 again. A code outside the cycle comes back unchanged.
    switch (code) {
    case 0:
        return 2;
    case 1:
        return 0;
    case 2:
        return 1;
    default:
        return code;
    }
}

}  // namespace

// The body, the personal strip and the personal bitmap are loaded in that order. The first one
// that fails ends the step with false, and the bitmaps after it stay unloaded.
bool CKvoStudioDlg::LoadBackground()
{
    m_bmpBody = LoadSkinBitmap(skin::kBody);
    if (m_bmpBody.IsNull())
        return false;
    // The window keeps its designed size whatever the bitmap's.
    m_rcWindow = kWindowRect;
    m_bmpPersonalStrip = LoadSkinBitmap(skin::kPersonalStrip);
    if (m_bmpPersonalStrip.IsNull())
        return false;
    m_bmpPersonal = LoadSkinBitmap(skin::kPersonal);
    return !m_bmpPersonal.IsNull();
}

bool CKvoStudioDlg::CreateVolumeBar()
{
    for (int i = 0; i < 3; ++i) {
        const LevelBar& bar = kLevelBars[i];
        CImageSliderCtrl& slider = m_levelBars[i];
        // Each slider runs 0..100 over a 57 by 4 track with a 12 by 5 thumb. A failed create ends
        // the step with false; the sliders made before it stay.
        if (!slider.Create(bar.rect, {0, 0, 57, 4}, {0, 0, 12, 5}, this, bar.id, true, skin::kVolumeBack,
                           skin::kVolumeFill, skin::kVolumeThumb, skin::kVolumeThumbOver, skin::kVolumeThumbOver, 0,
                           100))
            return false;
        slider.SetFillPercent(100);
        slider.SetPos(bar.position);
        slider.EnableInput(bar.input);
        // The channel state comes from the table and not from the slider, so the music channel's
        // level starts at 100 while its thumb sits at 77.
        m_levels[i] = bar.state;
    }
    return true;
}

bool CKvoStudioDlg::CreatePositionBar()
{
    // Runs 0..100 across the 302-pixel line from x 18 to x 320. The thumb starts at 0 and the user
    // may drag it at once.
    if (!m_positionBar.Create({18, 97, 320, 103}, {0, 0, 302, 6}, {0, 0, 19, 9}, this, kIdPositionBar, true,
                              skin::kPlaylineBack, skin::kPlaylineFill, skin::kPlaybarThumb, skin::kPlaybarThumbOver,
                              skin::kPlaybarThumbOver, 0, 100))
        return false;
    m_positionBar.SetFillPercent(100);
    m_positionBar.SetPos(0);
    m_positionBar.EnableInput(true);
    return true;
}

bool CKvoStudioDlg::CreateButtons()
{
    // The two looks that have no button of their own.
    m_rects[kSlotPauseLook] = {49, 122, 63, 140};
    m_rects[kSlotSignOutLook] = {277, 35, 331, 52};
    // The table's order is the creation order. A button that fails to be created ends the step
    // with false, and the buttons already made stay.
    for (const ButtonPlan& b : kButtons) {
        m_rects[b.slot] = b.rect;
        CImageButton& button = m_buttons[b.slot];
        if (!button.Create(b.rect, this, static_cast<unsigned>(b.id), b.normal, b.over, b.press, ""))
            return false;
        // The window's own close and minimise buttons stand where a
        // desktop's title bar has them, and stay out of the Tab order as
        // those do: the first Tab reaches Play.
        if (b.slot == kSlotClose || b.slot == kSlotMinimize)
            button.ModifyStyle(WS_TABSTOP, 0);
        if (b.tip)
            button.SetToolTipText(b.tip);
        // This runs once the repeat button exists. Handing SetRepeatMode the predecessor makes it
        // arrive at the current m_repeat, so the button shows that mode and the mode is kept.
        if (b.slot == kSlotRepeat)
            SetRepeatMode(PredecessorOf(m_repeat));
        // Shuffle keeps its plain resting look unless m_shuffle is already set; in that case its
        // hover image becomes the resting look.
        if (b.slot == kSlotShuffle && m_shuffle)
            button.SetBitmaps(b.rect, skin::kBtnShuffleOver, skin::kBtnShuffleOver, skin::kBtnShufflePress, "");
        // The personal pull-down starts hidden; ShowPersonalBar shows it by sign-in state.
        if (b.slot == kSlotPersonalPullDown)
            button.ShowWindow(SW_HIDE);
    }
    return true;
}

// Each child draws from the body bitmap. They are made in this order, and the first that fails
// ends the step with false. The ones made before it stay in their members.
bool CKvoStudioDlg::CreateChildWindows()
{
    m_pPlayList = new CPlayListDlg(this, &m_bmpBody);
    if (!m_pPlayList->Create(this))
        return false;
    m_pPlayList->MoveWindow(kPlaylistRect);
    m_pPlayList->ShowWindow(SW_SHOW);

    m_pSpectrum = new CPeakMeterCtrl(this, &m_bmpBody);
    if (!m_pSpectrum->IsWindow())
        return false;
    m_pSpectrum->SetMeterBands(kSpectrumBands, 1);
    // The meter animates at the playback timer's 70 ms period with the same 11 bands that
    // SpectrumBands produces.
    m_pSpectrum->Start(kPlaybackPeriodMs);

    m_pLcd = new CLCDWnd(this, &m_bmpBody);
    if (!m_pLcd->IsWindow())
        return false;

    // Placed at kLinkRect with its text from string 124, and pointed at the service's home page.
    m_pLink = new CHyperLink(this, kLinkRect, &m_bmpBody, 0xD4D4D4, 0xFFFFFF);
    if (!m_pLink->IsWindow())
        return false;
    m_pLink->SetLinkText(LoadFormatString(124));
    m_pLink->SetLinkUrl(PageAddress(ServicePages::kHome));

    // Unlike the other children, the menu bar is checked with IsValid, and that result is the
    // step's result.
    m_pMenuBar = new CMenuEx(this, 74, 2);
    return m_pMenuBar->IsValid();
}
