#pragma once
// Opening a file the user named, for reading, when it is a plain file on
// disk. Opening a FIFO for reading waits until something writes to it, and
// a device may wait for its hardware; a reader that met one would hang the
// window or the tool that asked. These refuse such files without waiting:
// every reader of songs, tags and converted audio opens through them.

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// A read-only descriptor (close-on-exec) of the file, or -1 with errno:
// EISDIR for a folder, EINVAL for any other file that is not a regular one
// (a FIFO, socket or device), else what open() said. Never blocks on the
// kind of file it finds.
int OpenRegularFile(const std::string& path);

// The same as a stdio stream opened "rb"; null with errno on failure.
std::FILE* OpenRegularFileStream(const std::string& path);

// Reads 'count' bytes from 'offset' on into 'out', or as many as the file
// holds there now: another program may have cut it since it was sized.
// The bytes read, or -1 with errno when a read fails.
int64_t ReadFileRange(int fd, uint64_t offset, void* out, uint64_t count);

}  // namespace platform
