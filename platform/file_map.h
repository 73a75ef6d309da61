// Read-only mappings behind the file handles that ask for them (fh_map_reads), so that a
// small positioned read (a record, an index page) is a copy out of the mapping instead of a
// system call. The file layer (files.cpp) is the only user; slots are its handle slots.
//
// A mapping is MAP_SHARED over the system's page cache, so it shows what any process wrote
// with pwrite the moment the write returns, exactly as pread does. What pread does and a
// mapping does not is notice the end of the file: a mapped byte at or past the end reads as
// 0 in the end's page and faults (SIGBUS) beyond it. So a read is taken from the mapping only
// when the whole range lies below the witness, a byte near the end of the file that was
// non-zero when the size was learnt, and only when the witness still reads non-zero after
// the copy: a file cut below it since would show 0 there (or fault, which the handler here
// turns into a read of 0 and a note). Every other read, and every read that met a fault, is
// left to pread, whose result (the same bytes, a short count, an error) stands as before.
//
// The memory the mappings keep in the process is bounded, not the size of the files: reads
// are served from a few chunks of the files at a time, a read moving through a file in order
// moves them along (the chunk left behind is released), and a read that jumps about a file
// outside them is left to pread, unless the handle allows scattered chunks (see file_map.cpp)
// and the process has resident memory to spare below its peak.
#pragma once
#include <cstdint>

namespace vok::file_map {

// Starts mapping the file of a slot (a regular file opened for reading); nothing happens
// when the system refuses. `scatter`: reads that jump about the file may be served from
// scattered chunks, within the memory the process already had resident at its peak.
void enable(int slot, int fd, bool scatter);
// A read from the mapping: true when it was served (all n bytes are in buffer).
bool read(int slot, std::int64_t offset, std::uint32_t n, void* buffer);
// What a pread through the slot showed: the file reaches at least `reached` bytes (past
// what the mapping knew, it learns the new size).
void reached(int slot, int fd, std::int64_t reached);
// A pwrite through the slot wrote n bytes of buffer at offset.
void wrote(int slot, int fd, std::int64_t offset, std::uint32_t n, const void* buffer);
// The file was cut to n bytes through the slot.
void truncated(int slot, std::int64_t n);
// The slot's file is closed.
void close(int slot);

}  // namespace vok::file_map
