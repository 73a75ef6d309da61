// The DBF table file: header and field descriptors (the layout is in dbf_format.h).
#include "runtime/db/dbf/dbf_format.h"

#include <cstring>
#include <string>

#include "platform/bytes_le.h"
#include "platform/files.h"
#include "runtime/core/date_text.h"

namespace vok {

// Converts between the raw bytes of a DBF header or descriptor and AreaField, and derives the
// names of files that go with a table. An open checks the version byte, takes the slot count,
// decodes the descriptors and then compares the layout with the file size. A new table starts from
// a fresh header, and its descriptors are encoded one at a time. No state is kept between calls.
bool dbf_version_known(std::uint8_t v) { return v == 3 || v == 4 || v == 0x83 || v == 0x84; }

void dbf_stamp_today(std::uint8_t* h) {
    LocalNow now;
    if (!clock_local_now(now)) {
        h[1] = h[2] = h[3] = 0;
        return;
    }
    const int year = date_digit(now.date[0]) * 1000 + date_digit(now.date[1]) * 100 +
                     date_digit(now.date[2]) * 10 + date_digit(now.date[3]);
    // 20240315 is stored as 124, 3, 15; the year byte wraps after 2155.
    h[1] = static_cast<std::uint8_t>((year - 1900) & 0xFF);
    h[2] = static_cast<std::uint8_t>(date_digit(now.date[4]) * 10 + date_digit(now.date[5]));
    h[3] = static_cast<std::uint8_t>(date_digit(now.date[6]) * 10 + date_digit(now.date[7]));
}

void dbf_new_header(std::uint8_t* h, std::uint8_t version) {
    std::memset(h, 0, kDbfHeaderSize);
    h[0] = version;
    dbf_stamp_today(h);
    // Both lengths are starting values that add_field raises with each field.
    wr16(h + 8, kDbfHeaderSize + 1);
    wr16(h + 10, 1);
}

bool dbf_field_slots(const std::uint8_t* h, int& slots) {
    const int hl = dbf_header_length(h);
    if (hl < kDbfHeaderSize + 1 || dbf_record_length(h) < 1) return false;
    // The division rounds down: a header length of 100 gives 67 / 32 = 2 slots. An early end mark
    // can leave fewer fields than slots.
    slots = (hl - kDbfHeaderSize - 1) / kDbfDescSize;
    return true;
}

bool dbf_decode_field(const std::uint8_t* d, AreaField& f) {
    if (d[0] == kDbfEndOfHeader) return false;
    // This also zeroes the offset, which the caller sets from the running sum of field lengths.
    std::memset(&f, 0, sizeof f);
    std::memcpy(f.name, d, 10);
    f.name[10] = '\0';
    f.type = static_cast<char>(d[11]);
    f.length = d[16];
    f.decimals = d[17];
    std::memcpy(f.reserved, d + kDbfDescReservedAt, sizeof f.reserved);
    f.memo_wslot = -1;
    return true;
}

void dbf_encode_field(const AreaField& f, std::uint8_t* d) {
    std::memset(d, 0, kDbfDescSize);
    const std::size_t n = std::strlen(f.name);
    std::memcpy(d, f.name, n < 10 ? n : 10);
    d[11] = static_cast<std::uint8_t>(f.type);
    d[16] = f.length;
    d[17] = f.decimals;
    std::memcpy(d + kDbfDescReservedAt, f.reserved, sizeof f.reserved);
}

bool dbf_layout_fits(const std::uint8_t* h, const AreaField* fields, int count, std::int64_t file_size) {
    // Starts at 1 for the deletion mark, so a record length that passes the test below is never
    // zero as a divisor.
    std::uint32_t sum = 1;
    for (int i = 0; i < count; ++i) sum += fields[i].length;
    const std::uint32_t rl = dbf_record_length(h);
    if (sum != rl) return false;
    const std::int64_t hl = dbf_header_length(h);
    if (file_size < hl) return false;
    // Records the count makes live must all be in the file.
    return static_cast<std::int64_t>(dbf_count(h)) <= (file_size - hl) / rl;
}

namespace {

bool has_lower(const std::string& s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

}  // namespace

std::string dbf_beside_name(const char* table, char mark) {
    const std::string path(table);
    const std::size_t slash = path.find_last_of("/\\:");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The first dot counts here, so A.B.DBF has the base A, while dbf_memo_name goes by the last
    // dot.
    const std::size_t dot = path.find('.', start);
    std::string base = path.substr(start, (dot == std::string::npos ? path.size() : dot) - start);
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot);
    base.insert(base.begin(), mark);
    if (base.size() > 8) base.pop_back();
    return path.substr(0, start) + base + ext;
}

bool dbf_memo_name(const char* table, char* out, std::size_t room) {
    char on_disk[512];
    std::string name = fh_os_name(table, on_disk, sizeof on_disk, true) ? on_disk : table;
    const std::size_t file_start = name.find_last_of("/\\:") == std::string::npos ? 0 : name.find_last_of("/\\:") + 1;
    const std::size_t dot = name.rfind('.');
    std::string stem, ext;
    // A dot before the file part belongs to a directory, as in data.v2/CUST, and is no extension.
    if (dot == std::string::npos || dot < file_start) {
        stem = name + ".";
        ext = name.substr(file_start);
    } else {
        stem = name.substr(0, dot + 1);
        ext = name.substr(dot + 1);
    }
    std::string memo = stem + (has_lower(ext) ? "dbt" : "DBT");
    // The extra byte is the NUL; on failure out is left untouched.
    if (memo.size() + 1 > room) return false;
    std::memcpy(out, memo.c_str(), memo.size() + 1);
    return true;
}

}  // namespace vok
