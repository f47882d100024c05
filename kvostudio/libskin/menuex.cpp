/*
 * Draws a four-item bitmap menu bar and drops each item's pull-down as a modal popup menu built
 * fresh from the tables here. WalkPopups tracks one pull-down at a time and loops to the
 * neighbouring item when Left or Right was pressed in it. The pointer-move hook is installed only
 * around each TrackPopupMenu call. Its reports reach OnHookMouseMove, which cancels the open menu
 * and posts a timer message, so OnTimer opens the new item only after tracking has ended. A chosen
 * entry is posted back as WM_COMMAND, routed by the command range to OnMenuCommand, and sent on to
 * the owner.
 */
#include "kvostudio/libskin/menuex.h"

#include "kvostudio/libskin/memdc.h"
#include "kvostudio/libskin/skinbitmap.h"
#include "kvostudio/libskin/skinmanifest.h"
#include "kvostudio/messages.h"
#include "kvostudio/playercommand.h"
#include "kvostudio/registeredmessages.h"
#include "kvostudio/settings.h"
#include "platform/window/mouse_hook.h"
#include "platform/window/paint_dc.h"
#include "platform/window/ui_loop.h"

using namespace platform;

namespace {

// These are indexed by bar item in the same order as kItemRects: File, Play, Option, Help.
const char* const kNormalImages[CMenuEx::kItemCount] = {skin::kMenuFile, skin::kMenuPlay, skin::kMenuOption,
                                                        skin::kMenuHelp};
const char* const kHoverImages[CMenuEx::kItemCount] = {skin::kMenuFileOver, skin::kMenuPlayOver,
                                                       skin::kMenuOptionOver, skin::kMenuHelpOver};
const char* const kOpenImages[CMenuEx::kItemCount] = {skin::kMenuFileDown, skin::kMenuPlayDown,
                                                      skin::kMenuOptionDown, skin::kMenuHelpDown};

// The repeat ids are shared by the Play table and the check-mark logic in PopupItems.
constexpr unsigned kRepeatOff = 32806;
constexpr unsigned kRepeatAll = 32807;
constexpr unsigned kRepeatOne = 32808;

PopupMenuItem Entry(unsigned id, const char* text)
{
    PopupMenuItem item;
    item.id = id;
    item.text = text;
    return item;
}

PopupMenuItem Separator()
{
    // A default-built item stands for a separator line.
    return {};
}

// The main menu: one pull-down per item of the bar.
std::vector<PopupMenuItem> MainMenu(int index)
{
    // Indexes 0 to 3 follow the bar's items; any other index gives an empty menu, which stops
    // WalkPopups.
    switch (index) {
    case 0:
        return {Entry(32797, "Open file..."), Entry(32798, "KVO download"), Entry(32835, "UCC Upload"), Separator(),
                Entry(32799, "Exit")};
    case 1: {
        PopupMenuItem repeat;
        repeat.text = "Repeat";
        repeat.subMenu = {Entry(kRepeatOff, "Off"), Entry(kRepeatAll, "All"), Entry(kRepeatOne, "One")};
        return {Entry(32800, "Play"),      Entry(32801, "Pause"),         Entry(32802, "Stop"),
                Separator(),               Entry(32803, "Next"),          Entry(32804, "Previous"),
                Separator(),               Entry(32805, "Shuffle"),       repeat,
                Separator(),               Entry(32809, "Volume Up"),     Entry(32810, "Volume Down")};
    }
    case 2:
        return {Entry(32811, "UCC editor"), Entry(32812, "Preferences...")};
    case 3:
        return {Entry(32813, "KVO Studio Help"), Entry(32814, "Your account"), Entry(32815, LoadStringTableEntry(124)),
                Entry(32816, "About KVO Studio")};
    default:
        return {};
    }
}

}  // namespace

// --- the hook ---------------------------------------------------------------

CWndMenu::~CWndMenu()
{
    // The hook is removed before the flag is cleared, because RemoveHook acts only while
    // m_libraryLoaded is set.
    RemoveHook();
    m_libraryLoaded = false;
}

void CWndMenu::LoadHookLibrary()
{
    // The reports come from the window layer, which is always there.
    m_libraryLoaded = true;
}

void CWndMenu::InstallHook()
{
    // Install and remove do nothing until both LoadHookLibrary and SetHookWindow have run.
    if (m_libraryLoaded && m_hookWindow)
        SetMouseMoveHook(m_hookWindow, GetMouseMoveHookMessage());
}

void CWndMenu::RemoveHook()
{
    if (m_libraryLoaded && m_hookWindow)
        ClearMouseMoveHook(m_hookWindow);
}

bool CWndMenu::IsHookInstalled() const
{
    // This asks the window layer whether the hook is set, not a flag of its own.
    return m_hookWindow && HasMouseMoveHook(m_hookWindow);
}

// --- the bar ----------------------------------------------------------------

CMenuEx::CMenuEx(Window* owner, int x, int y) : m_owner(owner)
{
    for (int i = 0; i < kItemCount; ++i) {
        m_normal[i] = LoadSkinBitmap(kNormalImages[i]);
        m_hover[i] = LoadSkinBitmap(kHoverImages[i]);
        m_open[i] = LoadSkinBitmap(kOpenImages[i]);
        // Any missing image marks the bar invalid and stops before a window is made.
        if (m_normal[i].IsNull() || m_hover[i].IsNull() || m_open[i].IsNull()) {
            m_valid = 0;
            return;
        }
    }
    if (!owner || !owner->IsWindow() ||
        !CreateEx(0, "MenuEx", "", WS_CHILD | WS_VISIBLE, RectOfSize(x, y, kWidth, kHeight), owner, 0)) {
        m_valid = 0;
        return;
    }
    // The hook is set only while a pull-down holds the pointer: an idle
    // bar must not keep the program awake following it.
    LoadHookLibrary();
    // Only the window is recorded here; InstallHook is called later, around each pull-down.
    SetHookWindow(GetSafeHwnd());
}

CMenuEx::~CMenuEx()
{
    RemoveHook();
}

std::vector<PopupMenuItem> CMenuEx::PopupItems(int index)
{
    std::vector<PopupMenuItem> items = MainMenu(index);
    if (index == 1) {
        int repeat = 0;
        // repeat starts at 0, so a read that writes nothing checks "All".
        ReadConfigInt(config::kGeneral, config::kRepeat, &repeat);
        // A stored 0 checks All, 1 checks One and 2 checks Off. Any other value gives id 0, which
        // FindMenuItem is asked for, and is expected to leave every entry unchecked.
        const unsigned checked = repeat == 0 ? kRepeatAll : repeat == 1 ? kRepeatOne : repeat == 2 ? kRepeatOff : 0;
        if (PopupMenuItem* item = FindMenuItem(items, checked))
            item->checked = true;
    }
    return items;
}

void CMenuEx::SetAllStates(int state)
{
    for (int& s : m_states)
        s = state;
}

int CMenuEx::ItemAt(Point client) const
{
    // Client x = 30 falls in {25, 0, 54, 25}, so the result is item 1; a point outside all four
    // rectangles gives -1.
    for (int i = 0; i < kItemCount; ++i)
        if (kItemRects[i].Contains(client))
            return i;
    return -1;
}

void CMenuEx::ShowPopup(int index)
{
    WalkPopups(index, false);
}

void CMenuEx::OpenFromKeyboard(int index)
{
    WalkPopups(index, true);
}

int CMenuEx::ItemOfAccessKey(WPARAM key)
{
    static constexpr char kLetters[kItemCount + 1] = "FPOH";
    // Keys are compared exactly with 'F', 'P', 'O' and 'H', so only those key values match.
    for (int i = 0; i < kItemCount; ++i)
        if (key == static_cast<WPARAM>(kLetters[i]))
            return i;
    return -1;
}

void CMenuEx::WalkPopups(int index, bool fromKeyboard)
{
    MenuBarWalk walk;
    // TrackPopupMenu reads lightFirst and writes step into this walk.
    walk.lightFirst = fromKeyboard;
    while (index >= 0 && index < kItemCount) {
        const std::vector<PopupMenuItem> items = PopupItems(index);
        // An empty menu or a destroyed window ends the walk before any state changes.
        if (items.empty() || !IsWindow())
            return;
        m_openItem = index;
        SetAllStates(kNormal);
        m_states[index] = kOpen;
        Invalidate(false);
        // The handle is kept so that, after the modal loop, the code can tell whether this window
        // was destroyed during it. If it was, the method returns without touching members.
        const WindowHandle self = GetSafeHwnd();
        const Point corner = ClientToScreen(Point{kItemRects[index].left, kItemRects[index].bottom});
        // The hook is set just for the time the pull-down is tracked.
        InstallHook();
        const UINT chosen = TrackPopupMenu(items, corner, this, &walk);
        if (FromHandle(self) != this)
            return;
        RemoveHook();
        if (GetCapture() == this)
            ReleaseCapture();
        m_openItem = -1;
        SetAllStates(kNormal);
        Invalidate(false);
        // The choice arrives as a command of its own once the menu is gone,
        // as a desktop menu's does, so whatever it starts runs outside this
        // call.
        if (chosen) {
            PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(chosen), 0), 0);
            return;
        }
        // Left and Right go round the bar; the neighbour opens as one
        // opened from the keyboard does.
        if (walk.step == 0 || ClosingDown())
            return;
        // The index wraps around the bar: from item 0 with step -1, (0 - 1 + 4) % 4 = 3; from item
        // 3 with step +1, it becomes 0.
        index = (index + walk.step + kItemCount) % kItemCount;
        walk.lightFirst = true;
    }
}

void CMenuEx::OnHookMouseMove()
{
    // A pull-down of the bar is being tracked; the bar sees the pointer
    // only through the hook.
    if (m_openItem == -1 || !IsMenuTracking())
        return;
    const int item = ItemAt(ScreenToClient(GetCursorPos()));
    // Moves within the open item, or outside every item, leave the pull-down alone.
    if (item < 0 || item == m_openItem)
        return;
    m_nextItem = item;
    // WM_CANCELMODE reaches OnCancelMode, which ends the tracked menu. The posted timer message is
    // handled only after TrackPopupMenu has returned, and OnTimer opens the new item then.
    SendMessage(WM_CANCELMODE);
    PostMessage(WM_TIMER, kSwitchTimer);
    // The new item's hover look is cleared, since ShowPopup will give it the open look.
    m_states[item] = kNormal;
}

void CMenuEx::Render(DC& dc) const
{
    for (int i = 0; i < kItemCount; ++i) {
        // The image follows the state: hover, then open, else normal.
        const Bitmap& image = m_states[i] == kHover ? m_hover[i] : m_states[i] == kOpen ? m_open[i] : m_normal[i];
        const Rect& r = kItemRects[i];
        dc.BitBlt(r.left, r.top, r.Width(), r.Height(), image, 0, 0);
    }
}

const MessageMap* CMenuEx::GetMessageMap() const
{
    using M = MessageMap;
    static const M map(Window::GetMessageMap(), {
        M::On(WM_PAINT, &CMenuEx::OnPaint),
        M::On(WM_ERASEBKGND, &CMenuEx::OnEraseBkgnd),
        M::On(WM_MOUSEMOVE, &CMenuEx::OnMouseMove),
        M::On(WM_MOUSELEAVE, &CMenuEx::OnMouseLeave),
        M::On(WM_LBUTTONDOWN, &CMenuEx::OnLButtonDown),
        M::On(WM_LBUTTONUP, &CMenuEx::OnLButtonUp),
        M::On(WM_TIMER, &CMenuEx::OnTimer),
        M::On(WM_CANCELMODE, &CMenuEx::OnCancelMode),
        M::On(WM_NCDESTROY, &CMenuEx::OnNcDestroy),
        M::On(GetMouseMoveHookMessage(), &CMenuEx::OnHookMessage),
        M::OnCommandRange(kFirstCommand, kLastCommand, &CMenuEx::OnMenuCommand),
    });
    return &map;
}

LRESULT CMenuEx::OnPaint(const Message&)
{
    PaintDC dc(*this);
    // Painting goes through a memory context, and OnEraseBkgnd returns 1 so the bar is never
    // erased first.
    CMemDC mem(&dc, GetClientRect());
    Render(mem);
    return 0;
}

LRESULT CMenuEx::OnEraseBkgnd(const Message&)
{
    return 1;
}

LRESULT CMenuEx::OnMouseMove(const Message& m)
{
    const Point p = PointFromLParam(m.lParam);
    // A point with a negative coordinate lies outside the bar, so every item returns to normal.
    if (p.x < 0 || p.y < 0)
        SetAllStates(kNormal);
    else
        for (int i = 0; i < kItemCount; ++i)
            m_states[i] = kItemRects[i].Contains(p) ? kHover : kNormal;
    // The window layer tells the bar when the pointer has left it, so the
    // hover look goes without following the pointer everywhere.
    TrackMouseEvent(TME_LEAVE);
    Invalidate(false);
    return Default();
}

LRESULT CMenuEx::OnMouseLeave(const Message&)
{
    // An open pull-down keeps its item's look; it resets all when it closes.
    if (m_openItem != -1)
        return 0;
    bool changed = false;
    for (int s : m_states)
        changed |= s != kNormal;
    SetAllStates(kNormal);
    if (changed)
        Invalidate(false);
    return 0;
}

LRESULT CMenuEx::OnLButtonDown(const Message&)
{
    return Default();
}

LRESULT CMenuEx::OnLButtonUp(const Message& m)
{
    const LRESULT result = Default();
    const int item = ItemAt(PointFromLParam(m.lParam));
    // Releasing on an item whose pull-down is already open does not open it again.
    if (item >= 0 && m_states[item] != kOpen)
        ShowPopup(item);
    return result;
}

LRESULT CMenuEx::OnTimer(const Message& m)
{
    // The switch waits until no menu is being tracked; m_nextItem is cleared before opening, so
    // one posted message opens the new item only once.
    if (m.wParam == kSwitchTimer && m_nextItem != -1 && !IsMenuTracking()) {
        const int next = m_nextItem;
        m_nextItem = -1;
        ShowPopup(next);
    }
    return Default();
}

LRESULT CMenuEx::OnCancelMode(const Message&)
{
    EndMenu();
    return Default();
}

LRESULT CMenuEx::OnNcDestroy(const Message&)
{
    // The hook is removed when the window goes, not only when the object is destroyed.
    RemoveHook();
    return Default();
}

LRESULT CMenuEx::OnHookMessage(const Message&)
{
    OnHookMouseMove();
    return 0;
}

void CMenuEx::OnMenuCommand(UINT id)
{
    // Each chosen command reaches the owner once.
    if (m_owner && m_owner->IsWindow())
        m_owner->SendMessage(WM_PLAYER_COMMAND, id, 0);
}
