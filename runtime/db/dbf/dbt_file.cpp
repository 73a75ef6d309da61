// DBT memo files and the memo cache (the layout is in dbt_file.h).
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/dbf/dbt_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/rpn_ops.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/db/dbf/db_io.h"

namespace vok {

namespace {

constexpr std::uint8_t kEndOfText = 0x1A;
constexpr std::uint32_t kScanPiece = 4096;  // bytes read at a time while looking for the end

[[noreturn]] void corrupt() { rt_error(ERR_MEMO_CORRUPT); }

// The block number a memo field holds: 0 for blanks or 0; a field that holds no number, or
// a number beyond 32 bits, cannot point into the file.
std::uint64_t field_block(const AreaField& f) {
    std::uint64_t n = 0;
    int i = 0;
    while (i < f.length && f.data[i] == ' ') ++i;
    for (; i < f.length && f.data[i] >= '0' && f.data[i] <= '9'; ++i) {
        n = n * 10 + (f.data[i] - '0');
        if (n > 0xFFFFFFFFu) corrupt();
    }
    while (i < f.length && f.data[i] == ' ') ++i;
    if (i < f.length) corrupt();
    return n;
}

void store_block_number(AreaField& f, std::uint64_t block) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + block % 10);
        block /= 10;
    } while (block);
    std::memset(f.data, ' ', f.length);
    for (int i = 0; i < n && i < f.length; ++i) f.data[f.length - 1 - i] = static_cast<std::uint8_t>(digits[i]);
}

// The memo lock byte, retried until granted.
void memo_lock(WorkArea* w, bool unlock) {
    if (!network_shared(w)) return;
    if (fh_seek(w->memo_handle, 0, kLockBase) != kLockBase) rt_error(ERR_RECORD_LOCK_REQUIRED);
    if (unlock) {
        fh_lock(w->memo_handle, 1, 1);
        return;
    }
    while (fh_lock(w->memo_handle, 0, 1) != 0) {
    }
}

// A text as it stands in its blocks: its bytes, the end byte twice, zeros up to `bytes`
// (which has room for all of them: see memo_write_blocks). Readers of the dBASE III
// convention (among them Debian's python3-dbf) look for two end bytes, ours for the first.
std::string memo_image(const std::uint8_t* text, std::uint32_t length, std::uint64_t bytes) {
    std::string image(reinterpret_cast<const char*>(text), length);
    image.push_back(static_cast<char>(kEndOfText));
    image.push_back(static_cast<char>(kEndOfText));
    image.resize(static_cast<std::size_t>(bytes), '\0');
    return image;
}

// The texts this program has written since their records were last written, by area and
// first block: only these may be rewritten in place, since no record in the file points to
// them yet. A committed text is never overwritten before the record that points to its
// replacement is in the file.
struct FreshTexts {
    std::vector<std::pair<int, std::uint64_t>> blocks;
    bool has(int area, std::uint64_t block) const {
        return std::find(blocks.begin(), blocks.end(), std::make_pair(area, block)) != blocks.end();
    }
};
FreshTexts fresh;

}  // namespace

void memo_records_written(const WorkArea* w) {
    if (fresh.blocks.empty()) return;
    std::erase_if(fresh.blocks, [w](const auto& e) { return e.first == w->area; });
}

bool memo_write_empty(int h) {
    std::uint8_t image[kMemoBlock + 1] = {};
    wr32(image, 1);
    image[kMemoBlock] = kEndOfText;
    return fh_truncate(h, 0) == 0 && write_at(h, 0, sizeof image, image) == sizeof image;
}

void memo_create_empty(const char* name, int error_code) {
    const int h = fh_open(name, "c");
    if (h <= 0) rt_error(error_code, nullptr);
    const bool ok = memo_write_empty(h);
    fh_close(h);
    if (!ok) rt_error(ERR_WRITE);
}

bool memo_text_at(int handle, std::uint64_t block, std::string& text) {
    text.clear();
    if (block == 0) return true;
    if (handle <= 0) return false;
    std::uint8_t piece[kScanPiece];
    std::uint64_t at = block * kMemoBlock;
    for (;;) {
        // The first piece is one block: most memos end in it.
        const std::uint32_t want = text.empty() ? kMemoBlock : kScanPiece;
        const std::uint32_t got = read_at(handle, static_cast<std::int64_t>(at), want, piece);
        if (got == 0) return false;
        const void* end = std::memchr(piece, kEndOfText, got);
        if (end) {
            text.append(reinterpret_cast<const char*>(piece), static_cast<const std::uint8_t*>(end) - piece);
            return true;
        }
        text.append(reinterpret_cast<const char*>(piece), got);
        at += got;
        // No text is longer than the longest a program can make: a file that goes on
        // without an end byte (zeros for ever, a sparse file of gigabytes) is corrupt.
        if (text.size() > kMaxConcat) return false;
    }
}

std::uint64_t memo_field_block(const std::uint8_t* data, int length) {
    AreaField f{};
    f.data = const_cast<std::uint8_t*>(data);
    f.length = static_cast<std::uint8_t>(length);
    return field_block(f);
}

void memo_store_block(std::uint8_t* data, int length, std::uint64_t block) {
    AreaField f{};
    f.data = data;
    f.length = static_cast<std::uint8_t>(length);
    store_block_number(f, block);
}

MemoText memo_read(WorkArea* w, AreaField& f) {
    if (f.memo_wslot >= 0) return {wslot_ptr(f.memo_wslot), f.memo_length};
    const std::uint64_t block = field_block(f);
    std::string text;
    std::uint64_t bytes = kMemoBlock, offset = 0;
    if (block != 0) {
        if (!memo_text_at(w->memo_handle, block, text)) corrupt();
        offset = block * kMemoBlock;
        bytes = memo_blocks(text.size()) * kMemoBlock;
    }
    WslotBlock b = wslot_new(static_cast<std::uint32_t>(text.size() + 1));
    std::memcpy(b.ptr, text.data(), text.size());
    b.ptr[text.size()] = 0;
    f.memo_wslot = b.handle;
    f.memo_length = static_cast<std::uint32_t>(text.size());
    f.memo_bytes = bytes;
    f.memo_offset = offset;
    w->memo_cached = 1;
    return {b.ptr, f.memo_length};
}

void memo_write(WorkArea* w, AreaField& f, const std::uint8_t* text, std::uint32_t length) {
    memo_read(w, f);
    // In place only over a text no record in the file points to yet, while the text and
    // both end bytes stay within its blocks. An empty text over a committed one empties
    // the field and leaves the old blocks alone.
    const bool own = f.memo_offset > 0 && fresh.has(w->area, f.memo_offset / kMemoBlock);
    if (own && std::uint64_t{length} + 2 <= f.memo_bytes) {
        const std::string image = memo_image(text, length, f.memo_bytes);
        if (write_at(w->memo_handle, static_cast<std::int64_t>(f.memo_offset), static_cast<std::uint32_t>(image.size()),
                     image.data()) != image.size()) {
            write_failed(w);
            rt_error(ERR_WRITE);
        }
    } else if (length > 0) {
        memo_lock(w, false);
        std::uint8_t head[4];
        if (read_at(w->memo_handle, 0, 4, head) != 4) {
            memo_lock(w, true);
            corrupt();
        }
        const std::uint64_t next = rd32(head) == 0 ? 1 : rd32(head);
        const std::uint64_t blocks = memo_write_blocks(length);
        // The next free block is at the end of the file (where its end byte stands): one
        // beyond it is a damaged header, never a place to write, and neither is a block
        // number the header could not hold afterwards.
        const std::int64_t size = file_size(w->memo_handle);
        if (size < 0 || next * kMemoBlock > static_cast<std::uint64_t>(size) || next + blocks > 0xFFFFFFFFu) {
            memo_lock(w, true);
            corrupt();
        }
        std::string image = memo_image(text, length, blocks * kMemoBlock);
        image.push_back(static_cast<char>(kEndOfText));
        bool ok = write_at(w->memo_handle, static_cast<std::int64_t>(next * kMemoBlock),
                           static_cast<std::uint32_t>(image.size()), image.data()) == image.size();
        wr32(head, static_cast<std::uint32_t>(next + blocks));
        // The text first, then the pointer that makes its blocks used.
        ok = ok && write_at(w->memo_handle, 0, 4, head) == 4;
        memo_lock(w, true);
        if (!ok) {
            write_failed(w);
            rt_error(ERR_WRITE);
        }
        store_block_number(f, next);
        fresh.blocks.emplace_back(w->area, next);
    } else if (f.memo_offset > 0) {
        std::memset(f.data, ' ', f.length);
    }
    memo_put_back(w);
}

void memo_free_cached(WorkArea* w) {
    for (int i = 0; i < w->field_count; ++i) {
        AreaField& f = w->fields[i];
        if (f.memo_wslot < 0) continue;
        wslot_free(f.memo_wslot);
        f.memo_wslot = -1;
    }
    w->memo_cached = 0;
}

// ---- a memo file written anew ----

bool memo_build_start(MemoBuilder& b, int handle) {
    b.handle = handle;
    b.next = 1;
    std::uint8_t head[kMemoBlock] = {};
    return write_at(handle, 0, kMemoBlock, head) == kMemoBlock;
}

bool memo_build_add(MemoBuilder& b, const std::uint8_t* text, std::uint32_t length, std::uint64_t& block) {
    block = 0;
    if (length == 0) return true;
    const std::uint64_t blocks = memo_blocks(length);
    const std::string image = memo_image(text, length, blocks * kMemoBlock);
    if (write_at(b.handle, static_cast<std::int64_t>(b.next * kMemoBlock), static_cast<std::uint32_t>(image.size()),
                 image.data()) != image.size())
        return false;
    block = b.next;
    b.next += blocks;
    return true;
}

bool memo_build_finish(MemoBuilder& b) {
    const std::uint8_t end = kEndOfText;
    std::uint8_t head[4];
    wr32(head, static_cast<std::uint32_t>(b.next));
    return write_at(b.handle, static_cast<std::int64_t>(b.next * kMemoBlock), 1, &end) == 1 &&
           write_at(b.handle, 0, 4, head) == 4;
}

}  // namespace vok
