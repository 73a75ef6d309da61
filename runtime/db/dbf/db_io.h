// Positioned reads and writes of the table, memo and index files: one positioned transfer
// through the file-handle table (the handle's position is not used). Offsets are 64-bit
// (block and record numbers reach far beyond 4 GB once multiplied out).
#pragma once
#include <cstdint>

#include "platform/files.h"

namespace vok {

// -> the bytes transferred (0 when the position cannot be reached).
inline std::uint32_t read_at(int h, std::int64_t offset, std::uint32_t n, void* buffer) {
    return fh_read_at(h, offset, n, buffer);
}
inline std::uint32_t write_at(int h, std::int64_t offset, std::uint32_t n, const void* buffer) {
    return fh_write_at(h, offset, n, buffer);
}
inline std::int64_t file_size(int h) { return fh_seek(h, 2, 0); }

// A byte lock at an offset: -> 0 when granted, -1 when refused.
inline int lock_at(int h, std::int64_t offset, std::uint32_t n, bool unlock) {
    if (fh_seek(h, 0, offset) != offset) return -1;
    return fh_lock(h, unlock ? 1 : 0, n);
}

}  // namespace vok
