/*
 * Runs a cascading popup menu. TrackPopupMenu opens a root MenuLevel window, gives it the pointer
 * and the keyboard, and runs a nested modal loop until EndTracking records the chosen id (0 for
 * none) and ends that loop. One Tracker, reached through g_tracker, holds the stack of open
 * levels, the chosen id and the press state, and every handler checks it before acting. Each level
 * lays out its entries once when it opens and paints from those rectangles. Mouse messages are
 * placed on the screen to find the deepest level under the pointer, while keys act on the deepest
 * open level.
 */
#include "platform/window/popup_menu.h"

#include <algorithm>
#include <memory>

#include "platform/draw/font.h"
#include "platform/window/paint_dc.h"
#include "platform/window/popup_grab.h"
#include "platform/window/ui_loop.h"
#include "platform/window/window.h"

namespace platform {
namespace {

// Open stacks entries by these heights: two items and a separator take 22 + 9 + 22 = 53 pixels,
// and with kPad and the border above and below the window is 53 + 2 * (3 + 1) = 61 high.
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kPad = 3;           // inside the border, above and below the entries
constexpr int kCheckWidth = 26;   // the column of check marks before the text
constexpr int kArrowWidth = 24;   // the column of sub-menu arrows after it
constexpr int kMinWidth = 120;
// Pixels by which a sub-menu's left edge sits left of its parent entry's right edge, so the two
// windows overlap.
constexpr int kSubMenuOverlap = 3;

constexpr COLORREF kBackground = RGB(249, 249, 249);
constexpr COLORREF kBorder = RGB(150, 150, 150);
constexpr COLORREF kHot = RGB(204, 232, 255);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGrayedText = RGB(160, 160, 160);
constexpr COLORREF kSeparator = RGB(215, 215, 215);

// Built once on first use; Open measures with it and OnPaint draws with it, so the measured widths
// match the drawn text.
const Font& MenuFont()
{
    static const Font font(Font::kFallbackFace, -12, 400);
    return font;
}

// Only such an entry ends the menu with its id; Choosable and Opens never both hold for one entry.
bool Choosable(const PopupMenuItem& item)
{
    return item.id != 0 && item.subMenu.empty() && !item.grayed;
}

bool Opens(const PopupMenuItem& item)
{
    return !item.subMenu.empty() && !item.grayed;
}

class MenuLevel;

// The state of the menu being tracked. It lives on TrackPopupMenu's stack, levels[0] is the root,
// and each later level was opened from an entry of the one before it.
struct Tracker {
    std::vector<std::unique_ptr<MenuLevel>> levels;
    UINT chosen = 0;
    // Set when a button goes down outside every level; the next release then ends the menu with no
    // choice.
    bool pressOutside = false;
    // Makes EndTracking act only once, so the first choice sticks.
    bool ended = false;
    MenuBarWalk* walk = nullptr;
};

// Null while no menu is tracked; TrackPopupMenu refuses to start another while it is set.
Tracker* g_tracker = nullptr;

void EndTracking(UINT chosen);
// Closes a menu bar's menu for its neighbour on that side.
void WalkTheBar(int step);

class MenuLevel : public Window {
public:
    // Keeps a reference to the caller's items, so that vector must outlive the level.
    MenuLevel(const std::vector<PopupMenuItem>& items, int openedFrom) : items_(items), openedFrom_(openedFrom) {}

    // Measures every entry's text on a 1x1 bitmap, stacks the entry rectangles, then takes the
    // widest text plus both columns and the border, never less than kMinWidth.
    bool Open(Point screen, Window* owner)
    {
        Bitmap probe(1, 1);
        DC measure(probe);
        measure.SelectFont(&MenuFont());
        int textWidth = 0;
        int y = kPad + 1;
        for (const PopupMenuItem& item : items_) {
            const int h = item.IsSeparator() ? kSeparatorHeight : kItemHeight;
            // The left edge of 1 skips the border; the right edge is filled in once the width is
            // known.
            rects_.push_back({1, y, 0, y + h});
            y += h;
            if (!item.IsSeparator())
                textWidth = std::max(textWidth, measure.GetTextExtent(item.text).cx);
        }
        const int width = std::max(kMinWidth, kCheckWidth + textWidth + kArrowWidth + 2);
        for (Rect& r : rects_)
            r.right = width - 1;
        const int height = y + kPad + 1;
        const Rect screenArea = GetScreenRect();
        // Moves the window left or up to fit on the screen, but never past its left or top edge:
        // with a width of 120 and a point 50 pixels from the right edge, x becomes right - 120.
        int x = std::min(screen.x, screenArea.right - width);
        int top = std::min(screen.y, screenArea.bottom - height);
        x = std::max(x, screenArea.left);
        top = std::max(top, screenArea.top);
        return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "PopupMenu", "", WS_POPUP | WS_VISIBLE,
                        RectOfSize(x, top, width, height), owner, 0);
    }

    // Client point to entry index; -1 over the border or the padding.
    int ItemAt(Point client) const
    {
        for (size_t i = 0; i < rects_.size(); ++i)
            if (rects_[i].Contains(client))
                return static_cast<int>(i);
        return -1;
    }
    Rect ItemRect(int i) const { return i >= 0 && i < static_cast<int>(rects_.size()) ? rects_[i] : Rect{}; }
    const std::vector<PopupMenuItem>& Items() const { return items_; }
    int Hot() const { return hot_; }
    int OpenedFrom() const { return openedFrom_; }

    void SetHot(int i)
    {
        // A separator is never lit; asking for one clears the light. It repaints only when the lit
        // entry changes.
        if (i >= 0 && items_[i].IsSeparator())
            i = -1;
        if (i == hot_)
            return;
        hot_ = i;
        Invalidate(false);
    }

    // The next entry that is not a separator, going 'step' (1 or -1) from
    // the lit one, round the end.
    void MoveHot(int step)
    {
        const int n = static_cast<int>(items_.size());
        // With none lit, Down starts at the first entry and Up at the last.
        int i = hot_ >= 0 ? hot_ : (step > 0 ? -1 : 0);
        for (int tries = 0; tries < n; ++tries) {
            // Adding n keeps the index non-negative when going up: from 0 in three entries, (0 - 1
            // + 3) % 3 = 2. The n tries leave a menu of separators alone.
            i = (i + step + n) % n;
            if (!items_[i].IsSeparator()) {
                SetHot(i);
                return;
            }
        }
    }

    const MessageMap* GetMessageMap() const override
    {
        using M = MessageMap;
        static const M map(Window::GetMessageMap(), {
            M::On(WM_PAINT, &MenuLevel::OnPaint),
            M::On(WM_ERASEBKGND, &MenuLevel::OnEraseBkgnd),
            M::On(WM_MOUSEMOVE, &MenuLevel::OnMouseMove),
            M::On(WM_LBUTTONDOWN, &MenuLevel::OnButtonDown),
            M::On(WM_RBUTTONDOWN, &MenuLevel::OnButtonDown),
            M::On(WM_MBUTTONDOWN, &MenuLevel::OnButtonDown),
            M::On(WM_LBUTTONUP, &MenuLevel::OnButtonUp),
            M::On(WM_RBUTTONUP, &MenuLevel::OnButtonUp),
            M::On(WM_MBUTTONUP, &MenuLevel::OnButtonUp),
            M::On(WM_KEYDOWN, &MenuLevel::OnKeyDown),
            M::On(WM_CANCELMODE, &MenuLevel::OnCancelMode),
            M::On(WM_CAPTURECHANGED, &MenuLevel::OnCaptureChanged),
        });
        return &map;
    }

private:
    // Nothing is erased, because OnPaint fills the whole client area.
    LRESULT OnEraseBkgnd(const Message&) { return 1; }

    LRESULT OnPaint(const Message&)
    {
        PaintDC dc(*this);
        const Rect client = GetClientRect();
        dc.FillSolidRect(client, kBackground);
        dc.FrameRect(client, kBorder);
        dc.SelectFont(&MenuFont());
        dc.SetBkMode(TRANSPARENT);
        for (size_t i = 0; i < items_.size(); ++i)
            DrawItem(dc, items_[i], rects_[i], static_cast<int>(i) == hot_);
        return 0;
    }

    static void DrawItem(DC& dc, const PopupMenuItem& item, const Rect& r, bool hot)
    {
        if (item.IsSeparator()) {
            const int y = (r.top + r.bottom) / 2;
            dc.DrawLine({r.left + kCheckWidth - 4, y}, {r.right - 4, y}, kSeparator);
            return;
        }
        if (hot)
            dc.FillSolidRect(r, kHot);
        const COLORREF ink = item.grayed ? kGrayedText : kText;
        if (item.checked) {
            // A tick: down to the right for three pixels, then up for six.
            const int cx = r.left + 9;
            const int cy = (r.top + r.bottom) / 2;
            for (int k = 0; k < 2; ++k) {
                dc.DrawLine({cx, cy + k}, {cx + 3, cy + 3 + k}, ink);
                dc.DrawLine({cx + 3, cy + 3 + k}, {cx + 9, cy - 3 + k}, ink);
            }
        }
        dc.SetTextColor(ink);
        const Rect text{r.left + kCheckWidth, r.top, r.right - kArrowWidth, r.bottom};
        dc.DrawText(item.text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        if (!item.subMenu.empty()) {
            // A small right-pointing triangle.
            const int ax = r.right - 14;
            const int ay = (r.top + r.bottom) / 2;
            for (int k = 0; k < 4; ++k)
                dc.DrawLine({ax + k, ay - 3 + k}, {ax + k, ay + 4 - k}, ink);
        }
    }

    // Only the top level holds the pointer: every mouse message of the
    // menu arrives here, and is placed on the screen to find its level.
    LRESULT OnMouseMove(const Message& m);
    LRESULT OnButtonDown(const Message& m);
    LRESULT OnButtonUp(const Message& m);
    LRESULT OnKeyDown(const Message& m);

    LRESULT OnCancelMode(const Message&)
    {
        EndTracking(0);
        return 0;
    }

    LRESULT OnCaptureChanged(const Message& m)
    {
        // Another window taking the pointer ends the menu with no choice.
        if (g_tracker && !g_tracker->ended && static_cast<WindowHandle>(m.lParam) != GetSafeHwnd())
            EndTracking(0);
        return 0;
    }

    const std::vector<PopupMenuItem>& items_;
    std::vector<Rect> rects_;
    int hot_ = -1;
    int openedFrom_;
};

MenuLevel* Level(size_t depth)
{
    // Null past the open levels or while no menu is tracked.
    return g_tracker && depth < g_tracker->levels.size() ? g_tracker->levels[depth].get() : nullptr;
}

void CloseLevelsAbove(size_t depth)
{
    // Destroys from the deepest level down, so levels 0 to depth stay open. It needs g_tracker to
    // be set.
    while (g_tracker->levels.size() > depth + 1) {
        g_tracker->levels.back()->DestroyWindow();
        g_tracker->levels.pop_back();
    }
}

// Opens the sub-menu of the lit entry of level 'depth', unless it is open.
void OpenSubMenu(size_t depth)
{
    MenuLevel* level = Level(depth);
    const int hot = level->Hot();
    if (hot < 0 || !Opens(level->Items()[hot]))
        return;
    // When this entry's sub-menu is already open, it is kept, so moving within the entry does not
    // reopen it.
    if (MenuLevel* next = Level(depth + 1); next && next->OpenedFrom() == hot)
        return;
    CloseLevelsAbove(depth);
    const Rect item = level->ClientToScreen(level->ItemRect(hot));
    auto sub = std::make_unique<MenuLevel>(level->Items()[hot].subMenu, hot);
    // The offset lines the sub-menu's first entry up with the parent entry, past its padding and
    // border. The level is pushed only if its window was created, and its owner is the root.
    if (sub->Open({item.right - kSubMenuOverlap, item.top - kPad - 1}, Level(0)))
        g_tracker->levels.push_back(std::move(sub));
}

// The deepest open level under the screen point, and its entry there.
bool FindAt(Point screen, size_t& depth, int& item)
{
    // Searches from the deepest level, because overlapping sub-menus lie above their parents. The
    // item is -1 over a border or padding.
    for (size_t d = g_tracker->levels.size(); d-- > 0;) {
        MenuLevel* level = Level(d);
        if (level->GetWindowRect().Contains(screen)) {
            depth = d;
            item = level->ItemAt(level->ScreenToClient(screen));
            return true;
        }
    }
    return false;
}

LRESULT MenuLevel::OnMouseMove(const Message& m)
{
    if (!g_tracker || g_tracker->ended)
        return 0;
    const Point screen = ClientToScreen(PointFromLParam(m.lParam));
    size_t depth = 0;
    int item = -1;
    if (!FindAt(screen, depth, item)) {
        MenuLevel* deepest = g_tracker->levels.back().get();
        // Off every menu, the light stays on an entry that opens a sub-menu and goes out
        // elsewhere.
        if (deepest->Hot() >= 0 && !Opens(deepest->Items()[deepest->Hot()]))
            deepest->SetHot(-1);
        return 0;
    }
    MenuLevel* level = Level(depth);
    if (item < 0)
        return 0;
    level->SetHot(item);
    // Lighting an entry opens its sub-menu at once; lighting any other entry closes the levels
    // deeper than this one.
    if (Opens(level->Items()[item]))
        OpenSubMenu(depth);
    else
        CloseLevelsAbove(depth);
    return 0;
}

LRESULT MenuLevel::OnButtonDown(const Message& m)
{
    if (!g_tracker || g_tracker->ended)
        return 0;
    size_t depth = 0;
    int item = -1;
    if (!FindAt(ClientToScreen(PointFromLParam(m.lParam)), depth, item))
        g_tracker->pressOutside = true;
    return 0;
}

LRESULT MenuLevel::OnButtonUp(const Message& m)
{
    if (!g_tracker || g_tracker->ended)
        return 0;
    if (g_tracker->pressOutside) {
        EndTracking(0);
        return 0;
    }
    size_t depth = 0;
    int item = -1;
    // A release elsewhere, or on a grayed entry, a separator or a sub-menu entry, leaves the menu
    // open.
    if (FindAt(ClientToScreen(PointFromLParam(m.lParam)), depth, item) && item >= 0 &&
        Choosable(Level(depth)->Items()[item]))
        EndTracking(Level(depth)->Items()[item].id);
    return 0;
}

LRESULT MenuLevel::OnKeyDown(const Message& m)
{
    if (!g_tracker || g_tracker->ended)
        return 0;
    // Keys act on the deepest open level.
    const size_t depth = g_tracker->levels.size() - 1;
    MenuLevel* level = Level(depth);
    switch (m.wParam) {
    case VK_ESCAPE:
        // Escape closes only the deepest sub-menu; at the root it ends the menu.
        if (depth == 0)
            EndTracking(0);
        else
            CloseLevelsAbove(depth - 1);
        break;
    case VK_LEFT:
        if (depth > 0)
            CloseLevelsAbove(depth - 1);
        else
            WalkTheBar(-1);
        break;
    case VK_DOWN:
        level->MoveHot(1);
        break;
    case VK_UP:
        level->MoveHot(-1);
        break;
    case VK_RIGHT:
    case VK_RETURN:
        // Right with nothing lit, or on an entry without a sub-menu, walks the bar to the right;
        // Return with nothing lit does nothing.
        if (level->Hot() < 0 || (m.wParam == VK_RIGHT && !Opens(level->Items()[level->Hot()]))) {
            if (m.wParam == VK_RIGHT)
                WalkTheBar(1);
            break;
        }
        if (Opens(level->Items()[level->Hot()])) {
            // A sub-menu opened by key lights its first entry.
            OpenSubMenu(depth);
            if (MenuLevel* sub = Level(depth + 1))
                sub->MoveHot(1);
        } else if (m.wParam == VK_RETURN && Choosable(level->Items()[level->Hot()])) {
            EndTracking(level->Items()[level->Hot()].id);
        }
        break;
    default:
        break;
    }
    return 0;
}

void WalkTheBar(int step)
{
    if (!g_tracker || !g_tracker->walk)
        return;
    // The caller reads the step after the menu ends with no choice; without a walk the key does
    // nothing.
    g_tracker->walk->step = step;
    EndTracking(0);
}

void EndTracking(UINT chosen)
{
    if (!g_tracker || g_tracker->ended)
        return;
    g_tracker->ended = true;
    g_tracker->chosen = chosen;
    // The loop's own result is unused; TrackPopupMenu returns tracker.chosen.
    if (MenuLevel* root = Level(0))
        EndModalLoop(*root, 0);
}

}  // namespace

PopupMenuItem* FindMenuItem(std::vector<PopupMenuItem>& items, UINT id)
{
    // Searches depth first and returns the first match in order; id 0 matches nothing.
    for (PopupMenuItem& item : items) {
        if (id != 0 && item.id == id)
            return &item;
        if (PopupMenuItem* inner = FindMenuItem(item.subMenu, id))
            return inner;
    }
    return nullptr;
}

UINT TrackPopupMenu(const std::vector<PopupMenuItem>& items, Point screen, Window* owner, MenuBarWalk* walk)
{
    // The step is cleared even when the menu is refused. The menu returns 0 when one is already
    // tracked, when there are no items, off the UI thread, while closing down, or when the root
    // fails to open.
    if (walk)
        walk->step = 0;
    if (g_tracker || items.empty() || !IsUiThread() || ClosingDown())
        return 0;
    Tracker tracker;
    tracker.walk = walk;
    auto root = std::make_unique<MenuLevel>(items, -1);
    Window* ownerTop = owner && owner->IsWindow() ? owner->GetTopLevel() : nullptr;
    if (!root->Open(screen, ownerTop))
        return 0;
    MenuLevel& top = *root;
    if (walk && walk->lightFirst)
        top.MoveHot(1);
    tracker.levels.push_back(std::move(root));
    g_tracker = &tracker;
    // The keyboard goes back where it was, else to the window the menu
    // belongs to: the desktop would leave it with no window once the menu
    // that held it is gone.
    Window* oldFocus = Window::GetFocus();
    const WindowHandle oldFocusHandle = oldFocus ? oldFocus->GetSafeHwnd() : ownerTop ? ownerTop->GetSafeHwnd() : 0;
    top.SetCapture();
    GrabDesktopInput(top);
    top.SetFocus();
    // The loop is skipped when something already ended tracking during setup.
    if (!tracker.ended)
        RunModalLoop(top);
    // Cleared before the levels go, so handlers run by the capture release and the destruction
    // find no tracker and do nothing.
    g_tracker = nullptr;
    ReleaseDesktopInput(top);
    if (Window::GetCapture() == &top)
        Window::ReleaseCapture();
    while (!tracker.levels.empty()) {
        tracker.levels.back()->DestroyWindow();
        tracker.levels.pop_back();
    }
    // The handle is kept rather than the pointer, so a window destroyed meanwhile is simply not
    // found.
    if (Window* w = Window::FromHandle(oldFocusHandle))
        w->SetFocus();
    return tracker.chosen;
}

void EndMenu()
{
    EndTracking(0);
}

bool IsMenuTracking()
{
    return g_tracker != nullptr && !g_tracker->ended;
}

std::vector<Window*> TrackedMenuLevels()
{
    std::vector<Window*> out;
    if (g_tracker)
        for (auto& level : g_tracker->levels)
            out.push_back(level.get());
    return out;
}

// Client coordinates of an entry; empty for a window that is not an open level, or for an index
// out of range.
Rect TrackedMenuItemRect(Window* level, int index)
{
    if (!g_tracker)
        return {};
    for (auto& l : g_tracker->levels)
        if (l.get() == level)
            return l->ItemRect(index);
    return {};
}

}  // namespace platform
