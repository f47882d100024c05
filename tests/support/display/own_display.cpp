// Linked into every test program that drives windows on a display
// (target kvo_testsupport_display): before the first test, the program
// starts an X server of its own and points DISPLAY at it, for itself and
// for everything it starts (the program under test, xdotool, import). CTest
// runs each test in a process of its own, so each test has its own display
// and pointer, and display tests run side by side. Without Xvfb the tests
// use the display they were given, one at a time (tests/CMakeLists.txt).
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/private_display.h"

namespace {

class OwnDisplay : public testing::Environment {
public:
    void SetUp() override
    {
        if (!testsupport::PrivateDisplay::Available()) {
            std::fprintf(stderr, "no Xvfb: the tests use the display they were given (%s)\n",
                         std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "none");
            return;
        }
        ASSERT_TRUE(display_.Start()) << "the tests' own X display: " << display_.Why();
        setenv("DISPLAY", display_.Name().c_str(), 1);
        // The server takes every local client; a cookie file of an outer
        // display must not be offered to it.
        setenv("XAUTHORITY", "/dev/null", 1);
    }
    void TearDown() override { display_.End(); }

private:
    testsupport::PrivateDisplay display_;
};

testing::Environment* const kOwnDisplay = testing::AddGlobalTestEnvironment(new OwnDisplay);

}  // namespace
