/*
 * Builds, paints and runs a self-drawn popup menu. TrackPopup lays out one rectangle per entry of
 * the sub-menu in BuildItems, creates the topmost popup and takes the pointer and desktop input.
 * Pointer moves and Up/Down keys set each item's state, which Render highlights. A release or
 * Return posts the chosen command to the owner's handle and calls Close. Close releases input and
 * destroys the window; PostNcDestroy then deletes the object, so nothing may touch members after
 * DestroyWindow.
 */
#include "kvostudio/skinmenu.h"

#include <algorithm>

#include "kvostudio/lang.h"
#include "kvostudio/libskin/memdc.h"
#include "kvostudio/menuresource.h"
#include "kvostudio/playercommand.h"
#include "platform/draw/bitmap.h"
#include "platform/draw/font.h"
#include "platform/window/paint_dc.h"
#include "platform/window/popup_grab.h"
#include "platform/window/ui_loop.h"

using namespace platform;

namespace {

// A text cut to at most n bytes without splitting a UTF-8 character.
std::string CutText(const char* text, size_t n)
{
    // Null text becomes empty.
    std::string s = text ? text : "";
    if (s.size() <= n)
        return s;
    size_t end = n;
    // Bytes of the form 10xxxxxx continue a character: cutting "abc" followed by the two-byte é at
    // n=4 lands on é's second byte and backs up to "abc".
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

Rect Shrink(const Rect& r, int by)
{
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

}  // namespace

CSkinMenu::CSkinMenu(Window* owner) : owner_(owner) {}

CSkinMenu::~CSkinMenu() = default;

CSkinMenu* CSkinMenu::Show(Window* owner, int x, int y, int width, unsigned menuId, bool upward)
{
    // A menu whose window was never made is deleted here; nothing else owns it.
    auto* menu = new CSkinMenu(owner);
    if (menu->TrackPopup(x, y, width, menuId, upward))
        return menu;
    delete menu;
    return nullptr;
}

int CSkinMenu::WidthFor(unsigned menuId, int minimum)
{
    // The 1×1 bitmap only provides a DC for measuring text in the font DrawItems uses.
    Bitmap probe(1, 1);
    DC dc(probe);
    const Font font(g_LanguageSettings.GetLanguageFontName(), -10, 400);
    dc.SelectFont(&font);
    int widest = 0;
    for (const MenuEntry& e : LoadSubMenu(menuId, 0))
        if (e.id != 0)
            widest = std::max(widest, dc.GetTextExtent(CutText(e.text, kMaxTextLength)).cx);
    dc.SelectFont(nullptr);
    // A widest entry of 80 gives 100, unless minimum is larger.
    return std::max(minimum, kTextInset + widest + kTextInset);
}

void CSkinMenu::BuildItems(unsigned menuId, int width, int* totalHeight)
{
    items_.clear();
    const std::span<const MenuEntry> entries = LoadSubMenu(menuId, 0);
    Rect r{0, kTopMargin, width, kTopMargin + kItemHeight};
    int total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        _DEF_MENU_ITEM item;
        item.text = CutText(e.text, kMaxTextLength);
        item.textColour = (e.state & (MF_GRAYED | MF_DISABLED)) ? kGrayedTextColour : kTextColour;
        item.commandId = static_cast<int>(e.id);
        item.position = static_cast<int>(i);
        // A separator sits 5 pixels up into the entry before it.
        if (e.id == 0)
            r = r.Offset(0, -5);
        item.rect = r;
        items_.push_back(item);
        // Not advancing after the last entry keeps its rect as the bottom used for the height.
        if (i + 1 < entries.size())
            r = r.Offset(0, kItemHeight);
        // Every entry adds a full kItemHeight: a normal entry, a separator and a normal entry give
        // rects 5–21, 16–32 and 32–48; total is 48 and the window height 53.
        total += kItemHeight;
    }
    *totalHeight = total;
}

int CSkinMenu::TrackPopup(int x, int y, int width, unsigned menuId, bool upward)
{
    // The empty check also guarantees items_.back() below.
    if (open_ || !owner_ || !owner_->IsWindow() || LoadSubMenu(menuId, 0).empty())
        return 0;
    int total = 0;
    BuildItems(menuId, width, &total);
    const int height = items_.back().rect.bottom + kTopMargin;
    if (upward)
        y -= total + 10;
    // A popup of the desktop's own kind: kept above the owner, never
    // managed or decorated by the window manager, taking no focus.
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "SkinMenu", "", WS_POPUP | WS_VISIBLE,
                  RectOfSize(x, y, width, height), owner_, 0)) {
        // On failure the caller keeps the object, as Show relies on.
        items_.clear();
        return 0;
    }
    open_ = true;
    // The handle is kept so commands can still be posted by handle.
    ownerHandle_ = owner_->GetSafeHwnd();
    // Capture and the desktop grab route clicks outside the menu here, so they can close it.
    SetCapture();
    GrabDesktopInput(*this);
    return 1;
}

void CSkinMenu::SendCommand(int commandId)
{
    // Posted, so the owner handles the command from its queue, not inside this menu's handler.
    platform::PostMessage(ownerHandle_, WM_PLAYER_COMMAND, static_cast<WPARAM>(commandId), 0);
}

const CSkinMenu::_DEF_MENU_ITEM* CSkinMenu::ItemAt(Point p) const
{
    // Where a separator overlaps the entry before it, that earlier entry is found first.
    for (const _DEF_MENU_ITEM& item : items_)
        if (item.rect.Contains(p))
            return &item;
    return nullptr;
}

void CSkinMenu::Close()
{
    // Releasing capture or destroying the window sends WM_CAPTURECHANGED, which would call Close
    // again.
    if (closing_)
        return;
    closing_ = true;
    ReleaseDesktopInput(*this);
    if (GetCapture() == this)
        ReleaseCapture();
    DestroyWindow();  // deletes this object
}

void CSkinMenu::Render(DC& dc) const
{
    const Rect client = GetClientRect();
    dc.SetBkColor(kFrameColour);
    // Filling all of the client and then the body inset by 1 pixel leaves a one-pixel frame.
    dc.FillSolidRect(client, kFrameColour);
    dc.FillSolidRect(Shrink(client, 1), kBodyColour);
    for (const _DEF_MENU_ITEM& item : items_)
        if (item.commandId != 0 && (item.state == 1 || item.state == 2))
            dc.FillSolidRect(Shrink(item.rect, 1), kHotColour);
    DrawItems(dc);
}

void CSkinMenu::DrawItems(DC& dc) const
{
    const Font font(g_LanguageSettings.GetLanguageFontName(), -10, 400);
    const Font* old = dc.SelectFont(&font);
    dc.SetBkMode(TRANSPARENT);
    for (const _DEF_MENU_ITEM& item : items_) {
        if (item.commandId == 0) {
            DrawSeparator(dc, item);
            continue;
        }
        dc.SetTextColor(item.textColour);
        Rect r = item.rect;
        r.left += kTextInset;
        dc.DrawText(item.text, r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    dc.SelectFont(old);
}

void CSkinMenu::DrawSeparator(DC& dc, const _DEF_MENU_ITEM& item) const
{
    // For a separator rect of 16–32, the two lines fall on rows 25 and 26.
    const Rect r = item.rect.Offset(0, -7);
    dc.DrawLine({r.left, r.bottom}, {r.right, r.bottom}, kSeparatorDark);
    dc.DrawLine({r.left, r.bottom + 1}, {r.right, r.bottom + 1}, kSeparatorLight);
}

const MessageMap* CSkinMenu::GetMessageMap() const
{
    using M = MessageMap;
    // Built once; messages not listed go to Window's map.
    static const M map(Window::GetMessageMap(), {
        M::On(WM_PAINT, &CSkinMenu::OnPaint),
        M::On(WM_ERASEBKGND, &CSkinMenu::OnEraseBkgnd),
        M::On(WM_MOUSEMOVE, &CSkinMenu::OnMouseMove),
        M::On(WM_LBUTTONDOWN, &CSkinMenu::OnLButtonDown),
        M::On(WM_RBUTTONDOWN, &CSkinMenu::OnRButtonDown),
        M::On(WM_LBUTTONUP, &CSkinMenu::OnLButtonUp),
        M::On(WM_RBUTTONUP, &CSkinMenu::OnRButtonUp),
        M::On(WM_KEYDOWN, &CSkinMenu::OnKeyDown),
        M::On(WM_CANCELMODE, &CSkinMenu::OnCancelMode),
        M::On(WM_CAPTURECHANGED, &CSkinMenu::OnCaptureChanged),
        M::On(WM_NCDESTROY, &CSkinMenu::OnNcDestroy),
    });
    return &map;
}

LRESULT CSkinMenu::OnPaint(const Message&)
{
    PaintDC dc(*this);
    CMemDC mem(&dc, GetClientRect());
    Render(mem);
    return 0;
}

LRESULT CSkinMenu::OnEraseBkgnd(const Message&)
{
    // Reports the background as erased, since Render fills the whole client.
    return 1;
}

LRESULT CSkinMenu::OnMouseMove(const Message& m)
{
    const Point p = PointFromLParam(m.lParam);
    bool changed = false;
    for (_DEF_MENU_ITEM& item : items_) {
        // Negative coordinates (the captured pointer above or left of the menu) light nothing, and
        // a keyboard highlight is replaced.
        const int state = (p.x >= 0 && p.y >= 0 && item.rect.Contains(p)) ? 2 : 0;
        changed |= item.state != state;
        item.state = state;
    }
    if (changed)
        Invalidate(false);
    return Default();
}

LRESULT CSkinMenu::OnLButtonDown(const Message&)
{
    pressSeen_[0] = true;
    return Default();
}

LRESULT CSkinMenu::OnRButtonDown(const Message&)
{
    pressSeen_[1] = true;
    return Default();
}

LRESULT CSkinMenu::OnLButtonUp(const Message& m)
{
    return OnRelease(m, 0);
}

LRESULT CSkinMenu::OnRButtonUp(const Message& m)
{
    return OnRelease(m, 1);
}

LRESULT CSkinMenu::OnRelease(const Message& m, int button)
{
    // The default handling runs before Close can destroy the object.
    const LRESULT result = Default();
    const _DEF_MENU_ITEM* item = ItemAt(PointFromLParam(m.lParam));
    if (item && item->commandId == 0)
        return result;  // a separator keeps the menu open
    // A menu opened by a press (the list's right button) gets that press's
    // release next, at the point where it opened; only a release on an
    // entry counts then, so the menu does not vanish as it appears.
    if (!item && !pressSeen_[button])
        return result;
    if (item)
        SendCommand(item->commandId);
    Close();
    return result;
}

int CSkinMenu::LitIndex() const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].commandId != 0 && items_[i].state != 0)
            return static_cast<int>(i);
    return -1;
}

void CSkinMenu::MoveLit(int step)
{
    const int n = static_cast<int>(items_.size());
    if (n == 0)
        return;
    const int lit = LitIndex();
    // With none lit, starting at -1 or n makes the first step land on 0 or n-1: with n=4 and step
    // -1, (4-1+4)%4 gives 3.
    int i = lit >= 0 ? lit : (step > 0 ? -1 : n);
    // At most n tries end the loop for a menu of separators only; the check after it then refuses.
    for (int tries = 0; tries < n; ++tries) {
        i = (i + step + n) % n;
        if (items_[i].commandId != 0)
            break;
    }
    if (i < 0 || i >= n || items_[i].commandId == 0)
        return;
    for (int k = 0; k < n; ++k)
        items_[k].state = k == i ? 2 : 0;
    Invalidate(false);
}

LRESULT CSkinMenu::OnKeyDown(const Message& m)
{
    switch (m.wParam) {
    case VK_ESCAPE:
        Close();
        break;
    case VK_DOWN:
        MoveLit(1);
        break;
    case VK_UP:
        MoveLit(-1);
        break;
    case VK_RETURN:
        // Return with nothing lit does nothing.
        if (const int lit = LitIndex(); lit >= 0) {
            SendCommand(items_[lit].commandId);
            Close();
        }
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CSkinMenu::OnCancelMode(const Message&)
{
    Close();
    return 0;
}

LRESULT CSkinMenu::OnCaptureChanged(const Message& m)
{
    // Another window took the pointer: nothing would reach the menu any
    // more, so it closes instead of staying open for good.
    if (!closing_ && static_cast<WindowHandle>(m.lParam) != GetSafeHwnd())
        Close();
    return 0;
}

LRESULT CSkinMenu::OnNcDestroy(const Message&)
{
    // Set before the default handling, so capture changes during teardown do not call Close.
    closing_ = true;
    const LRESULT result = Default();
    items_.clear();
    // This covers a window destroyed without Close, for example along with its owner.
    ReleaseDesktopInput(*this);
    if (GetCapture() == this)
        ReleaseCapture();
    return result;
}

void CSkinMenu::PostNcDestroy()
{
    // The object ends with its window's last message.
    delete this;
}
