// Window lifetime, the tree, geometry and state.
#include <algorithm>
#include <cassert>

#include "platform/window/ui_loop.h"
#include "platform/window/window_internal.h"

namespace platform {

// A single process-wide UiState, built on first use, holds the handle maps, the top-level list,
// focus, capture and the live set that every window function works on.
UiState& Ui()
{
    static UiState state;
    return state;
}

bool OnUiThread()
{
    // Until the service is initialised, no thread counts as the UI thread, so CreateEx and
    // FromHandle refuse every call.
    return Ui().initialised && std::this_thread::get_id() == Ui().thread;
}

namespace {

// Owned top-level windows go with their owner, as children do.
void DestroyChildrenAndOwned(Window& w)
{
    // Iterates over a copy, because each child's DestroyWindow takes it out of this very vector
    // through Forget.
    for (Window* child : std::vector<Window*>(WindowAccess::S(w).children))
        child->DestroyWindow();
    // Owned top-level windows have 'w' as parent but are not in its children list, so they are
    // found by scanning a copy of the top-level list.
    for (Window* owned : std::vector<Window*>(Ui().topLevels))
        if (owned != &w && WindowAccess::S(*owned).parent == &w)
            owned->DestroyWindow();
}

// Leaves no trace of a window that goes: its timers, pointer and keyboard
// state, modal loops, its place among its parent's children, and its
// handle.
void Forget(Window& w)
{
    UiState& ui = Ui();
    WindowState& s = WindowAccess::S(w);
    KillAllTimers(w);
    ForgetWindowInput(w);
    EndModalLoopsOf(s.handle);
    // An owned top-level window has a parent but was never put into the parent's children list, so
    // only a child is taken out of it.
    if (s.parent && !s.top) {
        auto& sib = WindowAccess::S(*s.parent).children;
        sib.erase(std::remove(sib.begin(), sib.end(), &w), sib.end());
    }
    ui.topLevels.erase(std::remove(ui.topLevels.begin(), ui.topLevels.end(), &w), ui.topLevels.end());
    ui.windows.erase(s.handle);
    {
        // Unlike the other maps, the live set is guarded by liveMutex, since PostMessage may run
        // on any thread.
        std::lock_guard<std::mutex> lock(ui.liveMutex);
        ui.live.erase(s.handle);
    }
    // From here on IsTopLevel is false and the back buffer and desktop host go with the
    // TopLevelState.
    s.top.reset();
}

}  // namespace

Window::Window() : s_(std::make_unique<WindowState>())
{
    // The back-pointer lets code holding only the WindowState reach its Window.
    s_->self = this;
}

Window::~Window()
{
    // A window that was never created, or was destroyed already, has nothing left to undo.
    if (!s_->alive)
        return;
    // The derived parts of this object are gone already, so no handler of
    // ours may run: the children and owned windows get a proper destruction
    // (their objects are whole), this window a silent one.
    DestroyChildrenAndOwned(*this);
    Forget(*this);
    s_->alive = false;
}

bool Window::CreateEx(uint32_t exStyle, const std::string& className, const std::string& title, uint32_t style,
                      const Rect& rect, Window* parent, int id)
{
    UiState& ui = Ui();
    // A destroyed Window may be created again, because DestroyWindow clears 'alive'.
    if (!OnUiThread() || s_->alive)
        return false;
    // WS_CHILD needs a live parent; without WS_CHILD a dead parent simply gives no owner.
    const bool child = (style & WS_CHILD) && parent && parent->IsWindow();
    if ((style & WS_CHILD) && !child)
        return false;

    // Each creation takes a fresh handle from the counter, so a re-created object does not answer
    // to its old handle.
    s_->handle = ui.nextHandle++;
    s_->postHandle = s_->handle;
    s_->alive = true;
    s_->destroying = false;
    s_->parent = (parent && parent->IsWindow()) ? parent : nullptr;
    s_->className = className;
    s_->title = title;
    // WS_VISIBLE is stripped so the window starts hidden; otherwise ShowWindow below would find
    // nothing to change and would skip its message and painting.
    s_->style = style & ~WS_VISIBLE;
    s_->exStyle = exStyle;
    s_->id = id;
    // Right and bottom never fall below left and top: {10, 10, 5, 20} becomes {10, 10, 10, 20}, a
    // width of 0.
    s_->rect = {rect.left, rect.top, std::max(rect.right, rect.left), std::max(rect.bottom, rect.top)};
    s_->visible = false;
    s_->enabled = !(style & WS_DISABLED);
    s_->update = {};
    s_->erase = false;
    s_->inPaint = false;
    s_->paintClip = nullptr;
    s_->trackFlags = 0;
    s_->region.reset();
    ui.windows[s_->handle] = this;
    {
        std::lock_guard<std::mutex> lock(ui.liveMutex);
        ui.live.insert(s_->handle);
    }
    if (child) {
        // Appended at the end, so the new child is on top of its siblings and last in the Tab
        // order.
        WindowAccess::S(*parent).children.push_back(this);
    } else {
        s_->top = std::make_unique<TopLevelState>();
        ResizeBackBuffer(*this);
        ui.topLevels.push_back(this);
        // Without a display there is no host, and the window lives only in memory with its back
        // buffer.
        if (ui.display)
            s_->top->host = CreateDesktopHost(*this);
    }

    // The WM_CREATE handler may destroy the window; comparing FromHandle with this, for the saved
    // handle, tells whether it is still alive.
    const WindowHandle handle = s_->handle;
    CreateParams params{exStyle, className, title, style, rect, s_->parent ? s_->parent->GetSafeHwnd() : 0, id};
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&params)) == -1) {
        if (FromHandle(handle) == this)
            DestroyWindow();
        return false;
    }
    // The handler destroyed the window itself without answering -1.
    if (FromHandle(handle) != this)
        return false;
    if (style & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    return true;
}

bool Window::DestroyWindow()
{
    if (!s_->alive || s_->destroying)
        return false;
    // The flag makes a nested DestroyWindow, called from a WM_DESTROY handler or a child, return
    // false instead of starting again.
    s_->destroying = true;
    const bool wasVisible = IsWindowVisible();
    // The child's area in its top-level is marked for repaint while it is still visible, so that
    // what lay beneath it is drawn again.
    if (wasVisible && !IsTopLevel())
        InvalidateArea(*s_->parent->GetTopLevel(), RectInTop(*this).Offset(0, 0));
    if (s_->top && s_->top->host)
        s_->top->host->SetVisible(false);
    // Cleared before WM_DESTROY, so the handlers and every descendant already count as hidden.
    s_->visible = false;

    SendMessage(WM_DESTROY);
    DestroyChildrenAndOwned(*this);
    SendMessage(WM_NCDESTROY);

    Forget(*this);
    // PostNcDestroy comes last because it may delete this object; nothing touches the state after
    // it.
    s_->parent = nullptr;
    s_->alive = false;
    s_->destroying = false;
    PostNcDestroy();
    return true;
}

WindowHandle Window::GetSafeHwnd() const { return s_->alive ? s_->handle : 0; }
bool Window::IsWindow() const { return s_->alive; }

Window* Window::FromHandle(WindowHandle handle)
{
    if (!OnUiThread() || handle == 0)
        return nullptr;
    auto it = Ui().windows.find(handle);
    return it == Ui().windows.end() ? nullptr : it->second;
}

Window* Window::GetParent() const { return s_->parent; }

// Climbs until a window with TopLevelState, so an owned top-level window stops at itself and does
// not reach its owner.
Window* Window::GetTopLevel()
{
    Window* w = this;
    while (w && !WindowAccess::S(*w).top && WindowAccess::S(*w).parent)
        w = WindowAccess::S(*w).parent;
    return w;
}

bool Window::IsTopLevel() const { return s_->top != nullptr; }
std::vector<Window*> Window::GetChildren() const { return s_->children; }

Window* Window::GetDlgItem(int id) const
{
    // Only the direct children are searched; with duplicate ids the lowest in the z-order wins.
    for (Window* c : s_->children)
        if (WindowAccess::S(*c).id == id)
            return c;
    return nullptr;
}

int Window::GetDlgCtrlID() const { return s_->id; }
void Window::SetDlgCtrlID(int id) { s_->id = id; }
const std::string& Window::GetClassName() const { return s_->className; }

Rect Window::GetClientRect() const { return {0, 0, s_->rect.Width(), s_->rect.Height()}; }
Rect Window::GetRectInParent() const { return s_->rect; }

Rect Window::GetWindowRect() const
{
    return ClientToScreen(GetClientRect());
}

// Adds each level's offset up to and including the top-level, whose rect is in screen coordinates:
// client (1,1) of a child at (5,7) in a top-level at (100,200) maps to (106,208).
Point Window::ClientToScreen(Point p) const
{
    const WindowState* s = s_.get();
    while (s) {
        p.x += s->rect.left;
        p.y += s->rect.top;
        if (s->top || !s->parent)
            break;
        s = &WindowAccess::S(*s->parent);
    }
    return p;
}

Point Window::ScreenToClient(Point p) const
{
    Point origin = ClientToScreen(Point{0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

Rect Window::ClientToScreen(const Rect& r) const
{
    Point o = ClientToScreen(Point{0, 0});
    return r.Offset(o.x, o.y);
}

Rect Window::ScreenToClient(const Rect& r) const
{
    Point o = ClientToScreen(Point{0, 0});
    return r.Offset(-o.x, -o.y);
}

bool Window::MoveWindow(const Rect& r, bool repaint)
{
    return SetWindowPos(r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

bool Window::SetWindowPos(int x, int y, int cx, int cy, UINT flags)
{
    if (!s_->alive)
        return false;
    const WindowHandle handle = s_->handle;
    // Negative sizes become 0; SWP_NOMOVE and SWP_NOSIZE keep the current values.
    WINDOWPOS pos{handle, x, y, std::max(cx, 0), std::max(cy, 0), flags};
    if (flags & SWP_NOMOVE) {
        pos.x = s_->rect.left;
        pos.y = s_->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        pos.cx = s_->rect.Width();
        pos.cy = s_->rect.Height();
    }
    SendMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    // The WM_WINDOWPOSCHANGING handler destroyed the window.
    if (FromHandle(handle) != this)
        return false;
    const Rect old = s_->rect;
    // Clamped again because the handler may have written negative sizes into pos.
    const Rect now = RectOfSize(pos.x, pos.y, std::max(pos.cx, 0), std::max(pos.cy, 0));
    const bool moved = now.left != old.left || now.top != old.top;
    const bool sized = now.Width() != old.Width() || now.Height() != old.Height();
    if (moved || sized) {
        const bool shown = IsWindowVisible();
        Window* top = GetTopLevel();
        // The old area of a visible child is invalidated before the rect changes and the new area
        // after it, so both places repaint.
        if (shown && !s_->top)
            InvalidateArea(*top, RectInTop(*this));
        s_->rect = now;
        if (s_->top) {
            // A resized top-level gets a new back buffer and is repainted whole; a top-level that
            // only moved keeps its pixels.
            if (sized) {
                ResizeBackBuffer(*this);
                Invalidate(true);
            }
            if (s_->top->host)
                s_->top->host->SetGeometry(now);
        } else if (shown && !(pos.flags & SWP_NOREDRAW)) {
            InvalidateArea(*top, RectInTop(*this));
        }
        if (moved)
            SendMessage(WM_MOVE, 0, MAKELPARAM(now.left, now.top));
        // WM_SIZE is sent only if the WM_MOVE handler left the window alive.
        if (sized && FromHandle(handle) == this)
            SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.Width(), now.Height()));
    }
    // The window was destroyed during WM_MOVE or WM_SIZE; the new geometry was still applied, so
    // this counts as success.
    if (FromHandle(handle) != this)
        return true;
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    if (FromHandle(handle) == this)
        SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return true;
}

void Window::CenterWindow()
{
    if (!s_->alive || !s_->top)
        return;
    const Rect area = (s_->parent && s_->parent->IsWindow()) ? s_->parent->GetWindowRect() : GetScreenRect();
    const int w = s_->rect.Width();
    const int h = s_->rect.Height();
    // Over an owner near the screen's edge, the window still shows whole.
    const Rect centred = KeepInside(RectOfSize(area.left + (area.Width() - w) / 2, area.top + (area.Height() - h) / 2,
                                               w, h),
                                    GetWorkAreaNear(area));
    SetWindowPos(centred.left, centred.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool Window::ShowWindow(int cmd)
{
    if (!s_->alive)
        return false;
    const bool was = s_->visible;
    const bool show = cmd != SW_HIDE;
    // Returns the earlier visibility; with no change no message is sent.
    if (was == show)
        return was;
    const WindowHandle handle = s_->handle;
    SendMessage(WM_SHOWWINDOW, show ? 1 : 0, 0);
    if (FromHandle(handle) != this)
        return was;
    // A hidden child's area is invalidated before 'visible' drops, because IsWindowVisible must
    // still see it shown.
    if (!show && !s_->top && IsWindowVisible())
        InvalidateArea(*GetTopLevel(), RectInTop(*this));
    s_->visible = show;
    if (show)
        s_->style |= WS_VISIBLE;
    else
        s_->style &= ~WS_VISIBLE;
    if (s_->top) {
        // Children made or moved while the window was hidden have never
        // been painted: a shown window paints its whole tree.
        if (show)
            InvalidateArea(*this, RectInTop(*this));
        if (s_->top->host) {
            // The top-level is painted before its host is shown, so it appears with its contents.
            if (show)
                PaintTopLevel(*this);
            s_->top->host->SetVisible(show);
        }
    } else if (show && IsWindowVisible()) {
        InvalidateArea(*GetTopLevel(), RectInTop(*this));
    }
    if (!show) {
        // A hidden window cannot keep the pointer or the keyboard.
        UiState& ui = Ui();
        if (ui.capture == handle)
            ReleaseCapture();
        if (ui.focus == handle)
            ui.focus = 0;
    }
    return was;
}

bool Window::IsWindowVisible() const
{
    const WindowState* s = s_.get();
    while (s) {
        if (!s->alive || !s->visible)
            return false;
        if (s->top || !s->parent)
            return true;
        s = &WindowAccess::S(*s->parent);
    }
    return false;
}

bool Window::EnableWindow(bool enable)
{
    // Returns the earlier disabled state even when nothing changes or the window is gone.
    const bool wasDisabled = !s_->enabled;
    if (!s_->alive || s_->enabled == enable)
        return wasDisabled;
    s_->enabled = enable;
    if (enable)
        s_->style &= ~WS_DISABLED;
    else
        s_->style |= WS_DISABLED;
    if (!enable) {
        UiState& ui = Ui();
        if (ui.capture == s_->handle)
            ReleaseCapture();
    }
    if (s_->top && s_->top->host)
        s_->top->host->SetSensitive(enable);
    SendMessage(WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

bool Window::IsWindowEnabled() const { return s_->alive && s_->enabled; }
uint32_t Window::GetStyle() const { return s_->style; }
uint32_t Window::GetExStyle() const { return s_->exStyle; }

void Window::ModifyStyle(uint32_t remove, uint32_t add)
{
    // remove = WS_TABSTOP | WS_VISIBLE takes off only WS_TABSTOP; those two bits change only
    // through ShowWindow and EnableWindow.
    const uint32_t kept = WS_VISIBLE | WS_DISABLED;
    s_->style = (s_->style & ~(remove & ~kept)) | (add & ~kept);
}

std::string Window::GetWindowText() const { return s_->title; }

void Window::SetWindowText(const std::string& text)
{
    // Every window keeps its title; only a top-level with a host passes it on to the desktop.
    s_->title = text;
    if (s_->top && s_->top->host)
        s_->top->host->SetTitle(text);
}

void Window::BringWindowToTop()
{
    if (!s_->alive)
        return;
    if (s_->top) {
        UiState& ui = Ui();
        // The end of topLevels is the top of the stack of top-level windows.
        ui.topLevels.erase(std::remove(ui.topLevels.begin(), ui.topLevels.end(), this), ui.topLevels.end());
        ui.topLevels.push_back(this);
        if (s_->top->host)
            s_->top->host->Raise();
        return;
    }
    // A live window without TopLevelState was created as a child, so it always has a parent here.
    auto& sib = WindowAccess::S(*s_->parent).children;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    sib.push_back(this);
    // Redrawn so that it now shows over any sibling that overlapped it.
    if (IsWindowVisible())
        InvalidateArea(*GetTopLevel(), RectInTop(*this));
}

LRESULT Window::SendCommandToParent(UINT code)
{
    Window* parent = GetParent();
    if (!parent)
        return 0;
    // wParam carries the id in the low word and the code in the high word; lParam is the sender's
    // handle, or 0 when it is gone.
    return parent->SendMessage(WM_COMMAND, MAKEWPARAM(s_->id, static_cast<int>(code)),
                               static_cast<LPARAM>(GetSafeHwnd()));
}

LRESULT Window::SendNotifyToParent(int code)
{
    Window* parent = GetParent();
    if (!parent)
        return 0;
    // The header lives on this stack frame, so a receiver may read it only during the SendMessage
    // call.
    NMHDR hdr{GetSafeHwnd(), static_cast<uintptr_t>(s_->id), code};
    return parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(s_->id), reinterpret_cast<LPARAM>(&hdr));
}

}  // namespace platform
