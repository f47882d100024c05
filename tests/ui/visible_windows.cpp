// The visible windows of a process, asked of the X server over a
// connection of the test's own. xdotool's search, which did this before,
// ends with an X error when a window goes while it walks the tree (a
// chooser closing): it then named no window at all, and a test waiting for
// one window to go took that for its going.
#include "tests/ui/ui_test_env.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <mutex>

#include "tests/ui/x_errors.h"

namespace uitest {

namespace {

// Whether the window shows (it and every window it lies in are mapped)
// and belongs to the process; false for a window that went meanwhile.
bool ShownOf(Display* d, Window w, Atom pidAtom, pid_t pid, OwnXErrors& errors)
{
    errors.Clear();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, w, &attributes) || errors.Failed() || attributes.map_state != IsViewable)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data);
    bool ours = false;
    if (got == Success && !errors.Failed() && data && type == XA_CARDINAL && format == 32 && items == 1)
        ours = pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data)
        XFree(data);
    return ours;
}

// Every window under `w`, depth first, as the server lists them.
void Walk(Display* d, Window w, Atom pidAtom, pid_t pid, OwnXErrors& errors, std::vector<unsigned long>& found)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    errors.Clear();
    if (!XQueryTree(d, w, &root, &parent, &children, &count) || errors.Failed()) {
        if (children)
            XFree(children);
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        if (ShownOf(d, children[i], pidAtom, pid, errors))
            found.push_back(children[i]);
        Walk(d, children[i], pidAtom, pid, errors, found);
    }
    if (children)
        XFree(children);
}

// One connection for the test's life, asked from one thread at a time.
std::mutex connectionLock;
Display* Connection()
{
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

}  // namespace

std::vector<unsigned long> VisibleWindows(pid_t pid)
{
    std::lock_guard<std::mutex> hold(connectionLock);
    Display* display = Connection();
    std::vector<unsigned long> found;
    if (!display)
        return found;
    OwnXErrors errors(display);
    // Only the program's toolkit names a process on its windows.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom != None)
        Walk(display, DefaultRootWindow(display), pidAtom, pid, errors, found);
    return found;
}

bool IsPopup(unsigned long window)
{
    std::lock_guard<std::mutex> hold(connectionLock);
    Display* display = Connection();
    if (!display)
        return false;
    OwnXErrors errors(display);
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && !errors.Failed() && attributes.override_redirect;
}

}  // namespace uitest
