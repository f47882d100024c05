// What the user's other programs do to a song file while the program plays
// it: a sync client or a failed download cuts it to nothing or part way, a
// tag editor or a fresh download writes another file over it in place (as
// `cp` does: the same file, cut to nothing and filled anew).
#pragma once

#include <string>

namespace testsupport {

enum class FileChange { CutToNothing, CutToHalf, CopiedOver };

// A name for the change, fit for a test's name ("CutToHalf").
const char* FileChangeName(FileChange change);

// Changes the file in place; 'replacement' is what CopiedOver copies over
// it. False when the change could not be made.
bool ChangeFile(const std::string& path, FileChange change, const std::string& replacement = "");

}  // namespace testsupport
