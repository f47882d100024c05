// A small file system for tests of a full disk: a tmpfs of a chosen size
// mounted over a folder, seen only by this test process and the programs
// it starts (a mount namespace of the process's own, made on the first
// mount), gone with the object. A filler file takes up all of its room
// but what the test leaves free, and goes again when room is to be made.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

class SmallFileSystem {
public:
    SmallFileSystem() = default;
    ~SmallFileSystem();   // unmounts it
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Mounts a tmpfs of `bytes` over the folder (which must exist; what it
    // held is hidden until the object goes). False, with Why() saying so,
    // where this process may not have mounts of its own.
    bool Mount(const std::string& folder, uint64_t bytes);
    const std::string& Why() const { return why_; }

    // Fills the file system but for about `freeBytes` (a page or so less).
    bool Fill(uint64_t freeBytes);
    // Removes the filler: the room the test held back is free again.
    void MakeRoom();
    // The bytes free now.
    uint64_t FreeBytes() const;

private:
    std::string folder_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace testsupport
