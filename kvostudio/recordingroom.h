#pragma once
// Room for a take in the data folder: which failed writes are the user's
// to mend (a folder that is full, or refuses new files), how they are
// told, and how much room the folder has.

#include <cstdint>
#include <string>

namespace recroom {

// The data folder, without its trailing separator.
std::string DataFolder();

// True when a write into the folder failed with `error` for the folder's
// sake: it is full, or it refuses new files. Making room, or letting it
// take files again, mends that, so a take it stopped is kept.
bool FolderFailed(const std::string& folder, int error);

// "The data folder F is full (No space left on device)", or "... does not
// take new files (Read-only file system)".
std::string FolderProblem(const std::string& folder, int error);

// How many bytes the folder can take now, and whether it takes new files
// at all. False when the folder cannot be asked.
bool FolderRoom(const std::string& folder, uint64_t& freeBytes, bool& writable);

// "48 KB", "12.0 MB".
std::string SizeText(uint64_t bytes);

}  // namespace recroom
