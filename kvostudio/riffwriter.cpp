/*
 * Writes RIFF chunk headers and data to a stdio file, with position_ holding the offset just past
 * everything written whole and chunks_ holding a stack of open chunks. PutHeader records where
 * each header's size field and data begin. Write grows every open chunk at once. Ascend pops the
 * innermost chunk, pads an odd size and rewrites the size field only when it differs from the
 * claimed one. Calls nest: CreateRiff, then CreateChunk, Write and Ascend in matching pairs, then
 * Close. failed_ gathers header and fix-up failures for Close to report, and cutOnClose_ makes
 * Close truncate the partial data of a failed write.
 */
#include "kvostudio/riffwriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// Little-endian: 0x00012345 becomes the bytes 45 23 01 00.
void EncodeU32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}

}  // namespace

RiffWriter::~RiffWriter() { Close(); }

bool RiffWriter::Open(const std::string& path) {
    // A writer reused for a second file finishes the first one (truncating and closing it) before
    // its state is reset.
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    position_ = 0;
    chunks_.clear();
    failed_ = false;
    cutOnClose_ = false;
    // Unbuffered: a write that fails leaves nothing behind in a buffer that
    // would make the sizes' fix-up fail too.
    if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);
    return file_ != nullptr;
}

bool RiffWriter::PutHeader(const char id[4], uint32_t size) {
    uint8_t header[8];
    std::memcpy(header, id, 4);
    EncodeU32(header + 4, size);
    if (std::fwrite(header, 1, 8, file_) != 8) {
        failed_ = true;
        return false;
    }
    // A header at offset 12 records its size field at 16 and its data at 20. A failed header is
    // never pushed, so no Ascend applies to it.
    chunks_.push_back({position_ + 4, position_ + 8, size});
    position_ += 8;
    return true;
}

bool RiffWriter::CreateRiff(const char formType[4]) {
    if (!file_) return false;
    // With a claimed size of 0, Ascend always rewrites the RIFF size; the form type counts as its
    // data.
    if (!PutHeader("RIFF", 0)) return false;
    return Write(formType, 4);
}

bool RiffWriter::CreateChunk(const char id[4], uint32_t size) {
    if (!file_) return false;
    return PutHeader(id, size);
}

bool RiffWriter::Write(const void* bytes, size_t count) {
    if (!file_) return false;
    // Data added to the innermost chunk also grows every enclosing one, so each chunk is checked
    // against the limit of 4294967294 bytes.
    for (const OpenChunk& chunk : chunks_) {
        const uint64_t grown = uint64_t(position_ - chunk.dataStart) + count;
        if (grown > std::numeric_limits<uint32_t>::max() - 1) return false;
    }
    if (count > 0 && std::fwrite(bytes, 1, count, file_) != count) {
        // What went in of it is no part of the chunk: the file goes on (and
        // is cut back) at the end of what was written whole.
        const int error = errno;
        std::clearerr(file_);
        // Seeking back to position_ lets the next write overwrite the partial bytes.
        if (fseeko(file_, position_, SEEK_SET) != 0) failed_ = true;
        cutOnClose_ = true;
        errno = error;
        return false;
    }
    position_ += int64_t(count);
    return true;
}

bool RiffWriter::PutU32At(int64_t offset, uint32_t value) {
    uint8_t bytes[4];
    EncodeU32(bytes, value);
    if (fseeko(file_, offset, SEEK_SET) != 0 || std::fwrite(bytes, 1, 4, file_) != 4 ||
        fseeko(file_, position_, SEEK_SET) != 0) {
        failed_ = true;
        return false;
    }
    return true;
}

bool RiffWriter::Ascend() {
    if (!file_ || chunks_.empty()) return false;
    const OpenChunk chunk = chunks_.back();
    // The size counts data from dataStart only; Write's limit makes it fit in 32 bits.
    const uint32_t size = uint32_t(position_ - chunk.dataStart);
    // With 5 data bytes the size field stays 5, one pad byte follows, and position_ moves on by 6.
    if (size % 2 != 0) {
        const uint8_t pad = 0;
        if (std::fwrite(&pad, 1, 1, file_) != 1) {
            failed_ = true;
            return false;
        }
        ++position_;
    }
    // The pad byte counts toward the enclosing chunks, because position_ has already moved past
    // it.
    chunks_.pop_back();
    if (size != chunk.claimed) return PutU32At(chunk.sizeField, size);
    return true;
}

bool RiffWriter::Close() {
    if (!file_) return false;
    // This drops the bytes a failed write left past position_; because the stream is unbuffered,
    // nothing is pending that fclose could add back.
    if (cutOnClose_ && ftruncate(fileno(file_), position_) != 0) failed_ = true;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    chunks_.clear();
    // Chunks never ascended keep their claimed sizes.
    return closed && !failed_;
}
