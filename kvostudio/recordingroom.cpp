#include "kvostudio/recordingroom.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kvostudio/folders.h"

namespace recroom {

std::string DataFolder() {
    std::string folder = GetUserDataFilePath("");
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool FolderFailed(const std::string& folder, int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
        return true;
    case EACCES:
    case EPERM: {
        // Permission is refused for reading too: it is the folder's only
        // when the folder itself takes no new file.
        uint64_t freeBytes = 0;
        bool writable = true;
        return FolderRoom(folder, freeBytes, writable) && !writable;
    }
    default:
        return false;
    }
}

std::string FolderProblem(const std::string& folder, int error) {
    const std::string why = std::string(" (") + std::strerror(error) + ")";
    if (error == ENOSPC || error == EDQUOT) return "The data folder " + folder + " is full" + why;
    return "The data folder " + folder + " does not take new files" + why;
}

bool FolderRoom(const std::string& folder, uint64_t& freeBytes, bool& writable) {
    struct statvfs s {};
    if (statvfs(folder.c_str(), &s) != 0) return false;
    freeBytes = uint64_t(s.f_bavail) * s.f_frsize;
    // Out of file entries, it takes no new file however much room it has.
    if (s.f_files > 0 && s.f_favail == 0) freeBytes = 0;
    writable = (s.f_flag & ST_RDONLY) == 0 && access(folder.c_str(), W_OK) == 0;
    return true;
}

std::string SizeText(uint64_t bytes) {
    char text[32];
    if (bytes < (1u << 20))
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>((bytes + 1023) / 1024));
    else
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

}  // namespace recroom
