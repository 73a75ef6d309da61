// The compiler's memory pool, file table and string helpers.
//
// The compiler keeps its large working buffers (preprocessor output, define pool, module
// directory and name block, write buffer) in one fixed pool, created on the first request,
// so that "insufficient working memory" is reached at the same sizes on every machine. Its
// file operations report misuse by their results: the compiler has no run-time error
// routine to raise through, and a bad handle must never end a compile with a crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compiler_limits.h"
namespace vok {

// ---- memory pool ----------------------------------------------------------------------

// A block of n 16-byte units, first fit; nullptr when no free block is large enough or
// the block table is full.
void* cm_alloc_units(std::size_t units);
// n bytes, rounded up to whole 16-byte units.
void* cm_alloc(std::size_t bytes);
// Frees a block; a pointer that is not the start of a block is ignored.
void cm_free(void* p);
// The largest free block, in 16-byte units (the whole pool before the first request).
std::size_t cm_largest_free_units();
// True once the first request has created the pool.
bool cm_pool_created();
// Releases the pool; the next request creates it again (end of run, tests).
void cm_pool_release();

// ---- files ----------------------------------------------------------------------------

// Opens a file: mode "c" creates or replaces it (read and write), "r"/"rs" reads an
// existing one. An existing file is looked up by its exact name first, then by a
// case-insensitive match in its directory, and "\" in a name reads as "/".
// Result: the handle number (1000-1499), 0 when the file does not exist, -1 on any other
// failure (a missing directory, refused access, all 500 slots in use).
int cf_open(const char* name, const char* mode);
// Bytes transferred; 0 for a number outside 1000-1499 or a closed slot.
long cf_read(int handle, void* buf, std::size_t n);
long cf_write(int handle, const void* buf, std::size_t n);
// whence 0 start, 1 current, 2 end; the new position, -1 for a bad number.
long cf_seek(int handle, int whence, long offset);
// -1 for a bad number, else 0 or the system's error code; the slot becomes free.
int cf_close(int handle);
// 0 or the system's error code.
int cf_delete(const char* name);
// A new empty file in the system's temporary directory with the prefix "Vok", opened for
// reading and writing. The name is returned for the later delete. -1 on failure.
int cf_temp(std::string& name_out);
// The value of an environment variable, or an empty text when it is not set.
std::string cf_env(const char* variable);
// The name under which an existing file can be opened: the name itself, else a
// case-insensitive match in its directory; empty when there is none.
std::string cf_existing_name(const std::string& name);
// Every file name that matches a wildcard pattern ("*" and "?", letters in either case),
// each with the pattern's directory part in front.
std::vector<std::string> cf_find_files(const std::string& pattern);
// Number of slots in use (tests).
int cf_open_count();

// ---- strings --------------------------------------------------------------------------

// Copying, lengths and equality of NUL-ended texts are those of platform/text.h
// (text_copy, text_len, text_bytes, texts_differ).
//
// Change the letters A-Z / a-z only; no other byte changes (names in the compiler follow
// ASCII rules, not the code-page case rules of the language).
void ascii_lower_str(std::string& s);
void ascii_upper_str(std::string& s);
// Position just after the directory part of a name (after the last "/" or "\").
std::size_t name_part_start(const std::string& name);
// A "." stands after the last "/" or "\".
bool has_extension(const std::string& name);
// Replaces the text after the last "." of the file part, or adds "." and the extension.
void set_extension(std::string& name, const char* ext);
// Position of the first occurrence of needle in hay, or -1.
long find_text(const char* hay, const char* needle);
// One text followed by another (the fatal messages that end in a name).
std::string join_message(const char* a, const char* b);
// Position (byte offset) of the first {length byte, text} entry of a table whose length
// and bytes equal name, or -1. The table ends at table_size bytes.
long find_counted_name(const std::uint8_t* table, std::size_t table_size, const char* name);
// Copies n bytes to dst + offset and advances the offset.
void append_bytes(std::uint8_t* dst, std::size_t& offset, const void* src, std::size_t n);

}  // namespace vok
