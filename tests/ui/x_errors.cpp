/*
 * Keeps the X errors of one connection as a flag while an OwnXErrors lives, and passes any other
 * connection's errors to the earlier handler; the state is file-wide, so instances must not
 * overlap.
 */
#include "tests/ui/x_errors.h"

namespace uitest {

namespace {

Display* g_ours = nullptr;
bool g_failed = false;
XErrorHandler g_before = nullptr;

int OnError(Display* display, XErrorEvent* error)
{
    if (display == g_ours) {
        g_failed = true;
        return 0;
    }
    return g_before ? g_before(display, error) : 0;
}

}  // namespace

OwnXErrors::OwnXErrors(Display* display)
{
    g_ours = display;
    g_failed = false;
    // The handler replaced here is what OnError forwards to and what the destructor puts back.
    g_before = XSetErrorHandler(OnError);
}

OwnXErrors::~OwnXErrors()
{
    XSetErrorHandler(g_before);
    g_ours = nullptr;
}

bool OwnXErrors::Failed() const
{
    return g_failed;
}

void OwnXErrors::Clear()
{
    g_failed = false;
}

}  // namespace uitest
