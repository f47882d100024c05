// The test's own X connections meet windows that go while they are asked
// about (a dialog closing, a menu put away): such an error is an answer,
// not a reason to end the test, as Xlib's default handler would.
#pragma once

#include <X11/Xlib.h>

namespace uitest {

// While it lives, errors of the connection are kept (Failed()) instead of
// ending the process; any other connection's go to the handler that was
// there before, which is put back at the end.
class OwnXErrors {
public:
    explicit OwnXErrors(Display* display);
    ~OwnXErrors();
    OwnXErrors(const OwnXErrors&) = delete;
    OwnXErrors& operator=(const OwnXErrors&) = delete;

    // An error came since the start, or since the last Clear().
    bool Failed() const;
    void Clear();
};

}  // namespace uitest
