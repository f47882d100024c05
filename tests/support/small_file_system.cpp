#include "tests/support/small_file_system.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace testsupport {

namespace {

bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Gives this process a mount namespace of its own, once: mounts made in it
// reach no other process but the ones it starts. The superuser needs only
// that; another user becomes the superuser of a user namespace of its own
// first, which the kernel allows only to a process of one thread.
bool PrivateMounts(std::string& why)
{
    static int done = -1;
    static std::string failure;
    if (done < 0) {
        done = 0;
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (uid == 0) {
            if (unshare(CLONE_NEWNS) != 0)
                failure = std::string("no mount namespace of its own: ") + std::strerror(errno);
        } else if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            failure = std::string("no user and mount namespace of its own: ") + std::strerror(errno);
        } else if (!WriteProcFile("/proc/self/setgroups", "deny") ||
                   !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                   !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            failure = "the user namespace's ids could not be mapped";
        }
        if (failure.empty() && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failure = std::string("the mounts could not be made private: ") + std::strerror(errno);
        done = failure.empty() ? 1 : 0;
    }
    why = failure;
    return done == 1;
}

}  // namespace

SmallFileSystem::~SmallFileSystem()
{
    if (mounted_)
        umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::Mount(const std::string& folder, uint64_t bytes)
{
    if (!PrivateMounts(why_))
        return false;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why_ = "no tmpfs could be mounted: " + std::string(std::strerror(errno));
        return false;
    }
    folder_ = folder;
    mounted_ = true;
    return true;
}

uint64_t SmallFileSystem::FreeBytes() const
{
    struct statvfs s {};
    if (statvfs(folder_.c_str(), &s) != 0)
        return 0;
    return uint64_t(s.f_bavail) * s.f_frsize;
}

bool SmallFileSystem::Fill(uint64_t freeBytes)
{
    const std::string filler = folder_ + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Written until nothing more goes in, then cut back by what is to stay
    // free: tmpfs gives back whole pages as the file shrinks.
    const std::vector<char> zeros(1 << 16, 0);
    off_t size = 0;
    for (;;) {
        const ssize_t put = write(fd, zeros.data(), zeros.size());
        if (put <= 0)
            break;
        size += put;
    }
    const off_t keep = size > off_t(freeBytes) ? size - off_t(freeBytes) : 0;
    const bool ok = ftruncate(fd, keep) == 0;
    close(fd);
    return ok;
}

void SmallFileSystem::MakeRoom()
{
    std::remove((folder_ + "/filler").c_str());
}

}  // namespace testsupport
