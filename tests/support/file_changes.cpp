/*
 * Makes the changes a FileChange names to a file in place and reports each as a bool. ChangeFile
 * first checks that the file exists, then truncates it to nothing or to half its size, or has cp
 * write the replacement over it.
 */
#include "tests/support/file_changes.h"

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/command_output.h"

namespace testsupport {

const char* FileChangeName(FileChange change)
{
    switch (change) {
    case FileChange::CutToNothing:
        return "CutToNothing";
    case FileChange::CutToHalf:
        return "CutToHalf";
    case FileChange::CopiedOver:
        return "CopiedOver";
    }
    return "";
}

bool ChangeFile(const std::string& path, FileChange change, const std::string& replacement)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    switch (change) {
    case FileChange::CutToNothing:
        return ::truncate(path.c_str(), 0) == 0;
    case FileChange::CutToHalf:
        // Half of the size read before the cut, rounded down: a 1001-byte file keeps 500 bytes.
        return ::truncate(path.c_str(), st.st_size / 2) == 0;
    case FileChange::CopiedOver:
        // The copy tool itself, so that the file is rewritten as users'
        // tools rewrite it.
        return !replacement.empty() && CommandOutput({"cp", replacement, path}).has_value();
    }
    return false;
}

}  // namespace testsupport
