/*
 * Runs the dialog for downloading files uploaded from a phone. OnInitDialog builds the list from
 * the items given to the constructor. The single action button shows Download while rows remain
 * and is switched to OK once none do. Results of service calls and of the download come back
 * through Owner as kMsgDownloadResult, and OnDownloadResult sends them to calls_ or to download_.
 * Removals and finished downloads find their row again by FID, not by index, because rows can be
 * deleted while a call is still pending.
 */
#include "kvostudio/downloadfrommobile.h"

#include "kvostudio/libskin/memdc.h"
#include "kvostudio/libskin/skinbitmap.h"
#include "kvostudio/libskin/skinmanifest.h"
#include "kvostudio/messages.h"
#include "kvostudio/onlinetrace.h"
#include "kvostudio/playercommand.h"
#include "kvostudio/serviceprogress.h"
#include "kvostudio/skinframe.h"
#include "kvostudio/webservice.h"
#include "platform/window/message_box.h"
#include "platform/window/paint_dc.h"

#include <strings.h>

using namespace platform;

namespace {

// Pixel geometry of the skinned dialog. kOkPlace lies inside kDownloadPlace's span, so the button
// that ShowOkButton swaps keeps its spot.
constexpr Size kWindowSize{393, 254};
// The fill of the panel drawn in the list's place once no rows remain.
constexpr COLORREF kEmptyPanel = RGB(70, 69, 74);
constexpr Rect kListPlace{14, 80, 379, 190};
constexpr int kSongColumnWidth = 210;
constexpr int kTimeColumnWidth = 60;
constexpr Rect kDownloadPlace{140, 205, 247, 234};
constexpr Rect kOkPlace{165, 205, 214, 234};
// The string-table entry drawn as the intro text above the list in OnPaint.
constexpr unsigned kIntroTextId = 116;
constexpr char kNoFilesText[] = "No KVO files uploaded from your mobile device have been found.";
constexpr char kRemovingText[] = "Removing the file from the list...";
constexpr char kNotRemovedText[] = "The file could not be removed from the list";

}  // namespace

// The worker's results come back to the dialog as its own posted message.
class CDownloadFromMobile::Owner : public ServiceOwner {
public:
    explicit Owner(CDownloadFromMobile& dialog) : dialog_(dialog) {}
    // The code becomes wParam and the payload becomes lParam. OnDownloadResult uses wParam to tell
    // service-call completions from download ends. Returns whether the post succeeded.
    bool PostCommand(unsigned code, intptr_t lParam) override
    {
        return dialog_.PostMessage(kMsgDownloadResult, code, lParam);
    }
    // The progress window is parented on the dialog itself.
    std::unique_ptr<ServiceProgress> CreateProgressWindow() override { return MakeServiceProgressWindow(&dialog_); }

private:
    // Owner holds a plain reference, so it must not outlive the dialog. The dialog holds it in
    // owner_, so both are destroyed together.
    CDownloadFromMobile& dialog_;
};

// calls_ is bound to *owner_ in this initializer list. That works only because owner_ is declared
// before calls_ in the class, so owner_ is built first.
CDownloadFromMobile::CDownloadFromMobile(Window* parent, int userNumber, std::vector<DownItem> items)
    : Dialog(IDD, parent),
      userNumber_(userNumber),
      items_(std::move(items)),
      owner_(std::make_unique<Owner>(*this)),
      calls_(*owner_)
{
}

CDownloadFromMobile::~CDownloadFromMobile()
{
    // Cancel runs here, before any member is destroyed, so the download that was given
    // owner_.get() is told to end while owner_ still exists.
    download_.Cancel();
}

const MessageMap* CDownloadFromMobile::GetMessageMap() const
{
    using M = MessageMap;
    // The map is static and shared by every instance, and it is chained to Dialog's map for the
    // messages it does not list. WM_PLAYER_COMMAND is how a row's close button reaches OnRowClose.
    static const M map(Dialog::GetMessageMap(), {
        M::On(WM_PLAYER_COMMAND, &CDownloadFromMobile::OnRowClose),
        M::On(kMsgDownloadResult, &CDownloadFromMobile::OnDownloadResult),
        M::On(WM_PAINT, &CDownloadFromMobile::OnPaint),
        M::On(WM_ERASEBKGND, &CDownloadFromMobile::OnEraseBkgnd),
        M::On(WM_DESTROY, &CDownloadFromMobile::OnDestroy),
        M::OnCommand(kDownloadButton, &CDownloadFromMobile::OnDownload),
    });
    return &map;
}

bool CDownloadFromMobile::PreTranslateMessage(Message& msg)
{
    // Return in the list downloads the row its focus mark is on.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && msg.hwnd == list_.GetSafeHwnd())
        list_.SelectFocusedRow();
    return Dialog::PreTranslateMessage(msg);
}

int CDownloadFromMobile::ActionButtonId() const
{
    // Returns 0 until LoadList or ShowOkButton has created the button. This includes the case
    // where the caption strip failed to load.
    return actionButton_.IsWindow() ? actionButton_.GetDlgCtrlID() : 0;
}

bool CDownloadFromMobile::OnInitDialog()
{
    Dialog::OnInitDialog();
    // Placed once its columns exist, so that the list's sizing rule gives
    // the close buttons at the rows' right end a column to sit in.
    list_.Create({}, this, kListId);
    list_.InsertColumn(0, "SONG", LVCFMT_LEFT, kSongColumnWidth);
    list_.InsertColumn(1, "TIME", LVCFMT_LEFT, kTimeColumnWidth);
    list_.InsertColumn(2, "BUTTON", LVCFMT_CENTER, 1);
    list_.MoveWindow(kListPlace);
    list_.Init();
    SetWindowText(skinframe::kTitle);
    SetWindowPos(0, 0, kWindowSize.cx, kWindowSize.cy, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    SetBackgroundColour(skinframe::kFill);
    skinframe::CreateCaptionButtons(*this, closeButton_, downButton_, kDownButton);
    top_ = LoadSkinBitmap(skin::kCaptionStrip);
    // Without the caption strip, no rows are added and no action button is made. rowCount_ stays
    // 0, so OnPaint shows the empty-list panel.
    if (!top_.IsNull())
        LoadList();
    return true;
}

void CDownloadFromMobile::LoadList()
{
    for (const DownItem& item : items_) {
        // A negative result means the row was not added. Such rows are not counted, so a list
        // where every add failed goes straight to the OK button.
        if (list_.AddItem(item.fileName, item.subject, item.artist, item.fid, item.downUrl) >= 0)
            ++rowCount_;
    }
    // The button is created with kDownloadButton so that the map's OnCommand entry sends its
    // clicks to OnDownload.
    if (rowCount_ > 0)
        actionButton_.Create(kDownloadPlace, this, kDownloadButton, skin::kBtnDownload, skin::kBtnDownload,
                             skin::kBtnDownload, "");
    else
        ShowOkButton();
}

void CDownloadFromMobile::ShowOkButton()
{
    list_.ShowWindow(SW_HIDE);
    list_.HideScrollbar();
    // Zeroing rowCount_ makes OnPaint draw the empty panel in place of the hidden list.
    rowCount_ = 0;
    if (actionButton_.IsWindow()) {
        // The existing button is reused: only its bitmaps, place and id change. DefaultButtonId
        // and its clicks then report IDOK.
        actionButton_.SetBitmaps(kOkPlace, skin::kBtnOk, skin::kBtnOk, skin::kBtnOk, "");
        actionButton_.SetDlgCtrlID(IDOK);
    } else {
        actionButton_.Create(kOkPlace, this, IDOK, skin::kBtnOk, skin::kBtnOk, skin::kBtnOk, "");
    }
    Invalidate(false);
}

int CDownloadFromMobile::FindFid(const std::string& fid) const
{
    // A linear scan that returns the first row with a matching FID.
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (list_.GetItemFid(row) == fid)
            return row;
    return -1;
}

std::string CDownloadFromMobile::SaveNameFor(const std::string& serviceFileName)
{
    std::string name = serviceFileName;
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    static constexpr char kExtension[] = ".kvo";
    // sizeof counts the terminating zero, so the length is 4.
    constexpr size_t kExtensionLength = sizeof kExtension - 1;
    if (name.size() >= kExtensionLength &&
        strcasecmp(name.c_str() + name.size() - kExtensionLength, kExtension) == 0)
        name.erase(name.size() - kExtensionLength);
    std::string plain;
    // The byte is cast to unsigned so that UTF-8 bytes (0x80 and up) are kept. Bytes below 0x20
    // and DEL are dropped.
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            plain += c;
    // Only leading characters are trimmed. A name made only of dots, '~' and spaces becomes empty.
    const size_t start = plain.find_first_not_of(".~ ");
    return start == std::string::npos ? std::string() : plain.substr(start);
}

LRESULT CDownloadFromMobile::OnRowClose(const Message& m)
{
    if (m.wParam == ID_CMD_ROW_CLOSE)
        OnNotUse(static_cast<int>(m.lParam));
    return 0;
}

void CDownloadFromMobile::OnNotUse(int row)
{
    // The row index arrives in a message's lParam, so it is range-checked before use.
    if (row < 0 || row >= list_.GetItemCount())
        return;
    const std::string fid = list_.GetItemFid(row);
    // The row being downloaded stays until its download ends.
    if (download_.IsRunning() && fid == fid_)
        return;
    // Both lambdas capture the FID by value, not the row, because the row can shift before the
    // reply comes. The reply lambda also captures this, and OnDestroy's CancelAll ends pending
    // calls when the window goes.
    calls_.Start<ServiceReply>(
        kRemovingText, [fid](const KeepGoing& keepGoing) { return CallAddNotUse(fid, keepGoing); },
        [this, fid](const ServiceReply& reply) { OnNotUseReply(fid, reply); });
}

void CDownloadFromMobile::OnNotUseReply(const std::string& fid, const ServiceReply& reply)
{
    // On failure the row stays in the list and the user is told why.
    if (!reply.Succeeded()) {
        MessageBox(this, ServiceFailureText(kNotRemovedText, reply.WhyNot()), skinframe::kTitle,
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    // By its FID: rows dropped or downloaded meanwhile moved the others.
    const int row = FindFid(fid);
    // The row may already be gone, for example if it was downloaded meanwhile. The empty check
    // below still runs.
    if (row >= 0)
        list_.DeleteItemAt(row);
    if (list_.GetItemCount() == 0)
        ShowOkButton();
}

void CDownloadFromMobile::OnDownload()
{
    // A second press while a download runs is ignored: the worker still uses
    // the row, the file and the progress window.
    if (download_.IsRunning())
        return;
    // Name, address and FID all come from the one selected row, so the file
    // saved and the row reported are the same.
    const int row = list_.GetFirstSelected();
    // A null item ends the press with nothing started.
    const DownloadListItem* item = list_.ItemAt(row);
    if (!item)
        return;
    const std::string fid = item->strFid;
    const std::string url = item->strDownUrl;
    const std::string defaultName = SaveNameFor(item->strFileName);
    // ChooseSavePath is a std::function. Calling it while empty would throw, so the press is
    // traced and dropped instead.
    if (!ChooseSavePath) {
        OnlineTrace("Download: no save dialog\n");
        return;
    }
    const std::string path = ChooseSavePath(defaultName);
    // An empty path means the user cancelled the save dialog.
    if (path.empty())
        return;
    // These are kept in members because OnNotUse and OnDownloadResult read fid_ after this call
    // returns.
    savePath_ = path;
    fid_ = fid;
    download_.Start(owner_.get(), url, savePath_, fid_, row);
}

LRESULT CDownloadFromMobile::OnDownloadResult(const Message& m)
{
    // Service-call completions share this message, and lParam tells calls_ which call ended.
    if (m.wParam == ID_CMD_SERVICE_CALL_DONE) {
        calls_.Finish(m.lParam);
        return 0;
    }
    // Any other code ends the download. Only ID_CMD_PHONE_DOWNLOAD_DONE removes the row, so a
    // failed download's row stays.
    download_.Finish();
    if (m.wParam == ID_CMD_PHONE_DOWNLOAD_DONE) {
        // By its FID: a row dropped meanwhile moved the others.
        const int row = FindFid(fid_);
        if (row >= 0)
            list_.DeleteItemAt(row);
    }
    return 0;
}

LRESULT CDownloadFromMobile::OnDestroy(const Message&)
{
    // Pending calls and the download are cancelled before the default destroy handling runs.
    calls_.CancelAll();
    download_.Cancel();
    return Default();
}

LRESULT CDownloadFromMobile::OnEraseBkgnd(const Message&)
{
    // Reports the background as erased and leaves all drawing to OnPaint. OnPaint draws through a
    // CMemDC that covers the whole client area.
    return 1;
}

LRESULT CDownloadFromMobile::OnPaint(const Message&)
{
    PaintDC paint(*this);
    CMemDC dc(&paint, GetClientRect());
    skinframe::DrawFrame(dc, *this, top_);
    skinframe::DrawTextIn(dc, LoadStringTableEntry(kIntroTextId), {16, 40, 374, 71}, skinframe::kBodyText, -12, 400,
                          DT_LEFT);
    // With no rows left, a rounded panel and the no-files text take the place of the hidden list.
    if (rowCount_ == 0) {
        dc.FillRoundRect({14, 80, 384, 193}, 2, 2, kEmptyPanel);
        skinframe::DrawTextIn(dc, kNoFilesText, {50, 115, 329, 155}, skinframe::kBodyText, -12, 400,
                              DT_CENTER | DT_WORDBREAK);
    }
    return 0;
}
