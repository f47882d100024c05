#include "tests/support/private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

const PrivateDisplay* g_current = nullptr;

std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// What the server wrote to its log (the file behind `fd`), for a start
// that failed.
std::string LogText(int fd)
{
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (ssize_t got; (got = pread(fd, buffer, sizeof buffer, at)) > 0 && text.size() < 16384; at += got)
        text.append(buffer, size_t(got));
    return text;
}

}  // namespace

PrivateDisplay::~PrivateDisplay()
{
    End();
}

bool PrivateDisplay::Available()
{
    return !FindOnPath("Xvfb").empty();
}

bool PrivateDisplay::Start(const std::string& screen, int timeoutMs)
{
    End();
    why_.clear();
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) {
        why_ = "Xvfb is not on PATH";
        return false;
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        why_ = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    char logName[] = "/tmp/kvo-xvfb-XXXXXX";
    const int log = mkostemp(logName, O_CLOEXEC);
    if (log < 0) {
        why_ = std::string("no log file: ") + std::strerror(errno);
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    unlink(logName);

    // Everything the child needs is made before the fork: it only moves
    // descriptors and executes the server.
    const std::vector<std::string> args = {xvfb, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = fork();
    if (pid == 0) {
        // Ends with this process, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        if (dup2(ready[1], 3) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0 || (devNull >= 0 && dup2(devNull, 0) < 0))
            _exit(127);
        // A descriptor already at 3 keeps its close-on-exec flag through
        // dup2: cleared here in every case.
        fcntl(3, F_SETFD, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const int forkError = errno;
    close(ready[1]);
    if (devNull >= 0)
        close(devNull);
    if (pid < 0) {
        why_ = std::string("no fork: ") + std::strerror(forkError);
        close(ready[0]);
        close(log);
        return false;
    }
    pid_ = pid;

    // The server writes its display number, then a new line, once it
    // takes clients; the pipe closes without one when it fails.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            why_ = "Xvfb named no display within " + std::to_string(timeoutMs) + " ms";
            break;
        }
        pollfd p{ready[0], POLLIN, 0};
        const int polled = poll(&p, 1, int(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            continue;
        char c = 0;
        const ssize_t got = read(ready[0], &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            why_ = "Xvfb ended before it took clients";
            break;
        }
        if (c == '\n')
            break;
        number.push_back(c);
    }
    close(ready[0]);
    if (!why_.empty() || number.empty()) {
        if (why_.empty())
            why_ = "Xvfb named no display";
        End();
        why_ += ":\n" + LogText(log);
        close(log);
        return false;
    }
    close(log);
    name_ = ":" + number;
    g_current = this;
    return true;
}

void PrivateDisplay::End()
{
    if (g_current == this)
        g_current = nullptr;
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // The server closes its clients and removes its socket and lock file;
    // the bound is for a server that hangs, which is then left to the
    // death signal of this process.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pid_ = -1;
    name_.clear();
}

const PrivateDisplay* PrivateDisplay::Current()
{
    return g_current;
}

}  // namespace testsupport
