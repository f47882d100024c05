// An X display of a test program's own: Xvfb on the first free display
// number, which it names through -displayfd once it takes clients, ended
// by its process id. A test that moves the pointer or the keyboard focus
// of its own display disturbs no other test, so display tests run side by
// side. The server also ends when the process that started it dies, so a
// test that crashes or is stopped by CTest's time limit leaves none behind.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class PrivateDisplay {
public:
    PrivateDisplay() = default;
    ~PrivateDisplay();  // ends the server
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Whether Xvfb is on PATH.
    static bool Available();
    // Starts the server with one screen of that size and depth and waits
    // until it takes clients; false, with the reason in Why(), when it
    // could not.
    bool Start(const std::string& screen = "1280x1024x24", int timeoutMs = 30000);
    // Ends the server and waits for it.
    void End();

    // ":N", for DISPLAY.
    const std::string& Name() const { return name_; }
    pid_t Pid() const { return pid_; }
    const std::string& Why() const { return why_; }

    // The display server this process started and still runs, if any: a
    // test that tells the display's delays from the program's reads its
    // scheduling.
    static const PrivateDisplay* Current();

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string why_;
};

}  // namespace testsupport
