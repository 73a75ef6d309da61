// DBT memo files: the texts of a table's memo fields, in blocks of 512 bytes.
//
//   offset   size  field
//   0        4     the next free block number: where the next new text is written
//   4        508   zero in a new file
//   512 x n  ...   a text starting at block n (n >= 1): its bytes, one 0x1A, then zero bytes
//                  to the end of its last block
//
// A new memo file is 513 bytes: next free block 1, the zeros, and 0x1A at offset 512; every
// text appended later is followed, after its padding, by one more 0x1A at the start of the
// next free block (which the next appended text overwrites). A text of length L takes
// ceil((L + 1) / 512) blocks. A changed text is written anew at the end, and its old
// blocks stay until PACK: the record in the file keeps pointing at its committed text until
// the record with the new pointer is written (a program killed in between loses nothing).
// Only a text written since its record was last written is rewritten in place.
//
// The memo field in the record (10 bytes) holds the first block number as decimal text,
// right-aligned with spaces; spaces or 0 mean an empty memo.
//
// While a record is current, a memo field that was read keeps its text in a temporary
// string (the memo cache, in its AreaField), so that reading it again reads no file; every
// move, append and close puts the cache back first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rt_error.h"
#include "runtime/db/work_area.h"

namespace vok {

// Creates (or empties) a memo file: error 20 "write error" when it cannot be created or
// written (error_code lets ZAP raise its own).
void memo_create_empty(const char* name, int error_code = ERR_WRITE);
// Empties an open memo file to the 513 bytes of a new one: false when that fails.
bool memo_write_empty(int handle);

// The memo text of field f of the current record (cached after the first read). Error 78
// "Memo (DBT) file structure corrupted" when the text has no end before the end of the file.
struct MemoText {
    const std::uint8_t* data;
    std::uint32_t length;
};
MemoText memo_read(WorkArea* w, AreaField& f);

// Stores a text into memo field f of the current record: over its blocks when they hold a
// text not yet committed (see above) and it fits, else appended at the next free block (the
// field gets the new block number); an empty text empties the field. A next free block
// beyond the end of the file is error 78. The field must have been read just before
// (memo_read). Puts the area's memo cache back.
void memo_write(WorkArea* w, AreaField& f, const std::uint8_t* text, std::uint32_t length);
// The area's records have been written: the texts they point to are committed.
void memo_records_written(const WorkArea* w);

// Frees every cached memo text of the area (memo_free_cached); inline, as every record
// move asks it and an area mostly has none.
void memo_free_cached(WorkArea* w);
inline void memo_put_back(WorkArea* w) {
    if (w->memo_cached) memo_free_cached(w);
}

// The text that starts at a block of a memo file (empty for block 0): false when it has no
// end before the end of the file or within the longest text (kMaxConcat bytes).
bool memo_text_at(int handle, std::uint64_t block, std::string& text);
// The block number a memo field's bytes hold (0: empty), and a block number into them.
// Error 78 for bytes that are no block number.
std::uint64_t memo_field_block(const std::uint8_t* data, int length);
void memo_store_block(std::uint8_t* data, int length, std::uint64_t block);

// A memo file written anew from its first block, one text after another (PACK). Each step
// is false on a short write. start writes the head block; add gives the text's first block
// (0 for an empty text); finish writes the end byte and the next free block number.
struct MemoBuilder {
    int handle = 0;
    std::uint64_t next = 1;
};
bool memo_build_start(MemoBuilder& b, int handle);
bool memo_build_add(MemoBuilder& b, const std::uint8_t* text, std::uint32_t length, std::uint64_t& block);
bool memo_build_finish(MemoBuilder& b);

// Blocks a text of length n surely occupies in a file: its bytes and one end byte.
inline std::uint64_t memo_blocks(std::uint64_t n) { return (n + 1 + 511) / 512; }
// Blocks a text of length n is given when it is written: its bytes and two end bytes, so
// that readers that look for the pair of end bytes (the dBASE III convention, Debian's
// python3-dbf among them) stop at the text's end and never run on into the next text.
inline std::uint64_t memo_write_blocks(std::uint64_t n) { return (n + 2 + 511) / 512; }

}  // namespace vok
