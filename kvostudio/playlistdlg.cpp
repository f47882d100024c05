/*
 * Shows the playlist as a child dialog of its parent window. It holds a skinned list control with
 * SONG, TIME and BUTTON columns, ADD and REMOVE buttons that pop up skin menus, and a background
 * drawn from pieces of the skin bitmap. Create builds the window and sends WM_INITDIALOG itself,
 * which creates the list and the buttons. The background bitmap is rebuilt in OnPaint whenever the
 * client size differs from the cached size, and OnDestroy clears that cache. List actions arriving
 * as player commands go to the list; any other player command is passed up to the parent.
 */
#include "kvostudio/playlistdlg.h"

#include "kvostudio/bitmapregion.h"
#include "kvostudio/libskin/skinmanifest.h"
#include "kvostudio/menuresource.h"
#include "kvostudio/playercommand.h"
#include "kvostudio/skinmenu.h"
#include "kvostudio/userboxes.h"
#include "kvostudio/windowkeys.h"
#include "platform/window/paint_dc.h"

using namespace platform;

namespace {

constexpr COLORREF kListTextColour = RGB(57, 65, 74);
constexpr COLORREF kRegionTolerance = 0x101010;
// The list sits where its window's template put it until the window
// places it.
constexpr Rect kTemplateListRect = RectOfSize(10, 11, 258, 131);
// Column widths in pixels; the BUTTON column is given a width of 1, so it takes almost no room.
constexpr int kSongColumnWidth = 210;
constexpr int kTimeColumnWidth = 60;
constexpr int kButtonColumnWidth = 1;

// Shorthands for the sizes of the piece rectangles, used throughout layout and drawing.
int W(const Rect& r) { return r.Width(); }
int H(const Rect& r) { return r.Height(); }

}  // namespace

// SetPieces runs here so that the piece rectangles are valid before any window exists; Create may
// later replace m_pParent.
CPlayListDlg::CPlayListDlg(Window* parent, const Bitmap* skin)
    : Dialog(IDD, parent), m_pSkin(skin), m_pParent(parent)
{
    SetPieces();
}

CPlayListDlg::~CPlayListDlg()
{
    DestroyWindow();
}

// Refuses when there is no live parent, or when this window already exists.
bool CPlayListDlg::Create(Window* parent)
{
    if (parent)
        m_pParent = parent;
    if (!m_pParent || !m_pParent->IsWindow() || IsWindow())
        return false;
    if (!CreateEx(0, "Dialog", "", WS_CHILD | WS_CLIPCHILDREN,
                  RectOfSize(0, 0, kTemplateSize.cx, kTemplateSize.cy), m_pParent, IDD))
        return false;
    const WindowHandle self = GetSafeHwnd();
    // OnInitDialog runs through this message and builds the list and the buttons.
    SendMessage(WM_INITDIALOG);
    // The handle is taken before the message is sent. If handling it left the handle no longer
    // mapped to this object, Create reports failure instead of showing the window.
    if (FromHandle(self) != this)
        return false;
    ShowWindow(SW_SHOW);
    return true;
}

// Source rectangles in the skin bitmap, as left, top, right, bottom, for the border's corners and
// edges. BuildBackground copies the corners and stretches the edges, and ListRect takes its insets
// from them.
void CPlayListDlg::SetPieces()
{
    m_rcPieces[kTopLeft] = {9, 175, 11, 177};
    m_rcPieces[kTop] = {12, 175, 328, 178};
    m_rcPieces[kTopRight] = {329, 175, 330, 177};
    m_rcPieces[kBottomLeft] = {9, 318, 11, 319};
    m_rcPieces[kBottomRight] = {329, 317, 330, 319};
    m_rcPieces[kBottom] = {12, 318, 328, 319};
    m_rcPieces[kLeft] = {9, 178, 11, 317};
    m_rcPieces[kRight] = {328, 177, 330, 317};
}

// With these pieces (kTopLeft, kLeft and kRight 2 wide, kTop 3 high), a client of 0,0,300,200
// gives a list area of 2,8,291,172. Callers then shrink its width by 5 and its height by 2 or 3.
Rect CPlayListDlg::ListRect(const Rect& client) const
{
    return {client.left + W(m_rcPieces[kTopLeft]), client.top + H(m_rcPieces[kTop]) + 5,
            client.right - W(m_rcPieces[kRight]) - W(m_rcPieces[kLeft]) - 5, client.bottom - 28};
}

// The list is created at the template rectangle and at once moved into the skin layout. If the
// list cannot be created, false is returned and neither button is made.
bool CPlayListDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    if (!m_list.Create(kTemplateListRect, this, kListId))
        return false;
    m_list.Init();
    m_list.SetBkColor(CSkinListBase::kBackground);
    m_list.SetTextColor(kListTextColour);
    m_list.InsertColumn(0, "SONG", LVCFMT_LEFT, kSongColumnWidth);
    m_list.InsertColumn(1, "TIME", LVCFMT_LEFT, kTimeColumnWidth);
    m_list.InsertColumn(2, "BUTTON", LVCFMT_CENTER, kButtonColumnWidth);
    SetPieces();
    const Rect list = ListRect(GetClientRect());
    m_list.MoveWindow(RectOfSize(list.left, list.top, list.Width() - 5, list.Height() - 3));
    m_list.PlaceScrollbar();
    m_btnAdd.Create(m_rcAdd, this, kAddButtonId, skin::kBtnAdd, skin::kBtnAddOver, skin::kBtnAddPress, "");
    m_btnRemove.Create(m_rcRemove, this, kRemoveButtonId, skin::kBtnRem, skin::kBtnRemOver, skin::kBtnRemPress, "");
    return true;
}

// A startAddThread of exactly 1 starts the list's add thread first. A file the list refuses is
// reported to the user, from the top-level window and with the list's reason, and false is
// returned.
bool CPlayListDlg::AddFile(const std::string& path, int makeCurrent, int startAddThread)
{
    if (startAddThread == 1)
        m_list.StartAddThread();
    std::string whyNot;
    if (m_list.AddFileAndRedraw(path, makeCurrent, &whyNot))
        return true;
    ShowFileProblems(GetTopLevel(), {{path, whyNot}});
    return false;
}

// A fixed heading, followed by the current song's lyrics or a fallback sentence when it has none.
std::string CPlayListDlg::GetLyricsText() const
{
    const std::string lyrics = m_list.GetCurrentLyrics();
    return "Lyrics View\n\n" + (lyrics.empty() ? std::string("There is no lyrics found on current file.") : lyrics);
}

// Fills the client with the list background colour. When a skin is loaded, the corners are copied
// at their own size and the edges are stretched between them; with a 300-wide client, the top edge
// starts at x 2 and spans 297. A stretch to a zero or negative size is skipped. The region cut
// from the finished bitmap is applied only when one comes back.
void CPlayListDlg::BuildBackground()
{
    const Rect client = GetClientRect();
    const int right = client.right;
    const int bottom = client.bottom;
    m_bmpBackground = Bitmap(client.Width(), client.Height());
    DC dc(m_bmpBackground);
    dc.FillSolidRect(client, CSkinListBase::kBackground);
    if (m_pSkin && !m_pSkin->IsNull()) {
        const Rect* p = m_rcPieces;
        auto copy = [&](const Rect& piece, int x, int y) {
            dc.BitBlt(x, y, W(piece), H(piece), *m_pSkin, piece.left, piece.top);
        };
        auto stretch = [&](const Rect& piece, int x, int y, int w, int h) {
            if (w > 0 && h > 0)
                dc.StretchBlt(RectOfSize(x, y, w, h), *m_pSkin, piece);
        };
        copy(p[kTopLeft], 0, 0);
        copy(p[kTopRight], right - W(p[kTopRight]), 0);
        stretch(p[kTop], W(p[kTopLeft]), 0, client.Width() - W(p[kTopLeft]) - W(p[kTopRight]), H(p[kTop]));
        copy(p[kBottomLeft], 0, bottom - H(p[kBottomLeft]));
        copy(p[kBottomRight], right - W(p[kBottomRight]), bottom - H(p[kBottomRight]));
        stretch(p[kBottom], W(p[kBottomLeft]), bottom - H(p[kBottom]),
                right - W(p[kBottomRight]) - W(p[kBottomLeft]), H(p[kBottom]));
        stretch(p[kLeft], 0, H(p[kTopLeft]), W(p[kLeft]), bottom - H(p[kBottomLeft]) - H(p[kTopLeft]));
        stretch(p[kRight], right - W(p[kTopRight]), H(p[kTopLeft]), W(p[kRight]),
                bottom - H(p[kTopRight]) - H(p[kBottomRight]));
    }
    m_nBackgroundWidth = client.Width();
    m_nBackgroundHeight = client.Height();
    if (auto region = CreateRegionFromBitmap(&m_bmpBackground, kSkinKeyColour, kRegionTolerance))
        SetWindowRgn(std::move(region), true);
}

// Built once on first use and chained to Dialog's map, so messages not listed here fall through to
// it.
const MessageMap* CPlayListDlg::GetMessageMap() const
{
    using M = MessageMap;
    static const M map(Dialog::GetMessageMap(), {
        M::On(WM_SIZE, &CPlayListDlg::OnSize),
        M::On(WM_PAINT, &CPlayListDlg::OnPaint),
        M::On(WM_ERASEBKGND, &CPlayListDlg::OnEraseBkgnd),
        M::On(WM_PLAYER_COMMAND, &CPlayListDlg::OnPlayerCommand),
        M::On(WM_DESTROY, &CPlayListDlg::OnDestroy),
        M::OnCommand(kAddButtonId, &CPlayListDlg::OnAddButton),
        M::OnCommand(kRemoveButtonId, &CPlayListDlg::OnRemoveButton),
    });
    return &map;
}

bool CPlayListDlg::PreTranslateMessage(Message& msg)
{
    // As in the main window: no key ends the playlist; Return and Space
    // press ADD or REMOVE when it has the focus.
    if (KeepOpenOnKey(msg))
        return true;
    return Dialog::PreTranslateMessage(msg);
}

// Invalidating the whole window makes OnPaint rebuild the background at the new size. The list is
// moved only once it exists.
LRESULT CPlayListDlg::OnSize(const Message&)
{
    const LRESULT r = Default();
    Invalidate(true);
    if (m_list.IsWindow()) {
        const Rect list = ListRect(GetClientRect());
        m_list.MoveWindow(RectOfSize(list.left, list.top, list.Width() - 5, list.Height() - 2));
        m_list.PlaceScrollbar();
    }
    return r;
}

// Because the bitmap matches the client size, one blit covers the whole window.
LRESULT CPlayListDlg::OnPaint(const Message&)
{
    PaintDC dc(*this);
    const Rect client = GetClientRect();
    if (client.Width() != m_nBackgroundWidth || client.Height() != m_nBackgroundHeight)
        BuildBackground();
    dc.BitBlt(0, 0, m_nBackgroundWidth, m_nBackgroundHeight, m_bmpBackground, 0, 0);
    return 0;
}

// Reporting the erase as done leaves the window uncleared; OnPaint covers all of it anyway.
LRESULT CPlayListDlg::OnEraseBkgnd(const Message&)
{
    return 1;
}

// wParam carries the command. Three list commands are handled here; any other is sent on to the
// parent with the same parameters, and it is dropped when there is no parent.
LRESULT CPlayListDlg::OnPlayerCommand(const Message& m)
{
    switch (m.wParam) {
    case ID_LIST_PLAY:
        m_list.PlaySelected();
        break;
    case ID_LIST_REMOVE_SELECTED:
        m_list.RemoveSelected();
        break;
    case ID_LIST_REMOVE_ALL:
        m_list.RemoveAll();
        break;
    default:
        if (Window* parent = GetParent())
            parent->SendMessage(WM_PLAYER_COMMAND, m.wParam, m.lParam);
        break;
    }
    return 0;
}

// The menu opens at the button's top-left corner, converted to screen coordinates.
void CPlayListDlg::OnAddButton()
{
    const Point at = ClientToScreen(m_rcAdd.TopLeft());
    CSkinMenu::Show(this, at.x, at.y, kMenuWidth, IDR_ADD, true);
}

void CPlayListDlg::OnRemoveButton()
{
    const Point at = ClientToScreen(m_rcRemove.TopLeft());
    CSkinMenu::Show(this, at.x, at.y, kMenuWidth, IDR_REMOVE, true);
}

// Zeroing the cached size makes the first paint of a recreated window build its background anew.
LRESULT CPlayListDlg::OnDestroy(const Message&)
{
    const LRESULT r = Default();
    m_bmpBackground = Bitmap();
    m_nBackgroundWidth = m_nBackgroundHeight = 0;
    return r;
}
