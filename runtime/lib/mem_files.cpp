// SAVE and RESTORE of memory variables (see mem_files.h).
#include "runtime/lib/mem_files.h"

#include <cstring>
#include <string>

#include "platform/bytes_le.h"
#include "platform/arena.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/date_text.h"
#include "runtime/core/fase.h"
#include "runtime/core/file_names.h"
#include "runtime/core/name_text.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/text_match.h"
#include "runtime/core/varstore.h"
#include "runtime/lib/memvars.h"
#include "runtime/lib/numbers.h"
#include "runtime/lib/system.h"

namespace vok {

namespace {

// Bounds both directions: the writer refuses an array with more dimensions, and the reader sizes
// its local table of dimensions by it.
constexpr int kMaxMemDims = 10;

// ======================= writing =======================

void put8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
// Fixed byte order through wr16, so the file does not depend on the machine's own layout; put32
// does the same.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    std::uint8_t b[2];
    wr16(b, v);
    out.insert(out.end(), b, b + 2);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t b[4];
    wr32(b, v);
    out.insert(out.end(), b, b + 4);
}
void put_bytes(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// Ends SAVE for a value that has no form in the file. It does not return, so put_scalar needs no
// result to report.
[[noreturn]] void wrong_kind() { rt_error_text(ERR_INTERNAL, "TIPVAR"); }

// One element or scalar: {kind, length, data}.
void put_scalar(std::vector<std::uint8_t>& out, VarCell* c) {
    // A negative length marks a null value. It must be stopped here, before the text case would
    // cast it to a huge unsigned count.
    if (c->length < 0) wrong_kind();
    switch (c->kind) {
    case OK_INT8: case OK_LOGICAL:
        put8(out, c->kind);
        put32(out, 1);
        put8(out, c->bytes[0]);
        return;
    case OK_INT16:
        put8(out, c->kind);
        put32(out, 2);
        put16(out, c->u16);
        return;
    case OK_DOUBLE: {
        std::uint8_t b[8];
        wrf64(b, c->dbl);
        put8(out, c->kind);
        put32(out, 8);
        put_bytes(out, b, 8);
        return;
    }
    case OK_TEXTZ:
        put8(out, c->kind);
        put32(out, static_cast<std::uint32_t>(c->length));
        // The text goes out at its full length; any limit on it is applied by the reader, not
        // here.
        put_bytes(out, cell_data(c), static_cast<std::size_t>(c->length));
        return;
    case OK_DATE:
        put8(out, c->kind);
        put32(out, 8);
        put_bytes(out, c->bytes, 8);
        return;
    case OK_PROCREF:
        // A procedure reference means nothing in another run.
        put8(out, OK_LOGICAL);
        // The value written is a one-byte false, so RESTORE gives a logical .F. under the same
        // name.
        put32(out, 1);
        put8(out, 0);
        return;
    case OK_NIL:
        put8(out, c->kind);
        put32(out, 0);
        return;
    default: wrong_kind();
    }
}

// The signature is written with the first record, so a SAVE that selects nothing yields an empty
// file, which RESTORE reads as no records. A record is the name's length in one byte, the name,
// then the value: "AB" starts 02 'A' 'B'.
void put_record(std::vector<std::uint8_t>& out, const std::string& name, VarCell* c, const std::uint8_t* ref) {
    if (out.empty()) put_bytes(out, kMemSig3, 2);
    put8(out, static_cast<std::uint8_t>(name.size()));
    put_bytes(out, name.data(), name.size());
    mem_write_value(out, c, ref);
}

// The record name of a listed variable: its name, a LOCAL's or STATIC's without the
// procedure decoration (so that RESTORE gives a variable of that name).
std::string record_name(const std::uint8_t* ref) {
    // For example "@MAIN:COUNT" is recorded as "COUNT". A decorated name without a colon is kept
    // whole, and a symbol without a name gives an empty text.
    const char* n = sym_name(ref_symbol(ref));
    std::string name = n ? n : "";
    if (!name.empty() && (name[0] == '@' || name[0] == '#')) {
        const std::size_t colon = name.find(':');
        if (colon != std::string::npos) name = name.substr(colon + 1);
    }
    return name;
}

// SAVE and RESTORE both build their name here, so the same text in either command leads to the
// same file name.
std::string file_arg(const std::uint8_t* op) {
    const TextArg t = arg_text(op);
    std::size_t n = t.length > 0 ? static_cast<std::size_t>(t.length) : 0;
    if (n > kMemNameMax) n = kMemNameMax;
    return make_file_name(reinterpret_cast<const char*>(t.data), n, "mem").full;
}

// Writes the content under a name of its own beside the target, then puts it in place.
void write_replacing(const std::string& target, const std::vector<std::uint8_t>& content) {
    // The old target stays untouched until the new content is complete. Each failure after the
    // create removes the temporary file, and errors name the target, the only name the program
    // knows.
    const std::string temp = target + ".new";
    const int h = fh_open(temp.c_str(), "c");
    if (h <= 0) rt_error_text(ERR_FILE_OPEN, target.c_str());
    // Empty content skips the write and counts as written, since the created file is already
    // right.
    const bool written = content.empty() ||
                         fh_write(h, static_cast<std::uint32_t>(content.size()), content.data()) == content.size();
    // The close runs even after a short write, so the handle is released, and its result counts
    // because a delayed write error may show only here. It must also come before the replace.
    const bool closed = fh_close(h) == 0;
    if (!written || !closed) {
        fh_delete(temp.c_str());
        rt_error_text(ERR_WRITE, target.c_str());
    }
    if (!fh_replace(temp.c_str(), target.c_str())) {
        fh_delete(temp.c_str());
        rt_error_text(ERR_FILE_OPEN, target.c_str());
    }
}

// ======================= reading =======================

class MemReader {
public:
    // Walks a file image held in memory and makes the variables as it goes. Image and file name
    // are borrowed and must outlive the reader. A damaged record raises an error, but variables
    // made from earlier records are not taken back.
    MemReader(const std::vector<std::uint8_t>& image, const char* file, bool make_public)
        : d_(image), file_(file), public_(make_public) {}

    // The signature decides first, whatever layout was asked for; layout4 matters only for an
    // unsigned image. The two signed layouts differ in how types are coded: letters after
    // kMemSig2, kinds after kMemSig3. An empty image passes through without making anything.
    void run(bool layout4) {
        if (d_.size() >= 2 && d_[0] == kMemSig2[0] && d_[1] == kMemSig2[1]) {
            pos_ = 2;
            while (pos_ < d_.size()) signed_record(true);
        } else if (d_.size() >= 2 && d_[0] == kMemSig3[0] && d_[1] == kMemSig3[1]) {
            pos_ = 2;
            while (pos_ < d_.size()) signed_record(false);
        } else if (layout4) {
            while (pos_ < d_.size() && d_[pos_] != 0x1A) dbase_record();
        } else {
            while (pos_ < d_.size()) fixed_name_record();
        }
    }

private:
    [[noreturn]] void bad() { rt_error_text(ERR_FILE_READ, file_); }

    const std::uint8_t* take(std::size_t n) {
        // Compared with the bytes left rather than by adding to pos_, so a huge length from the
        // file cannot wrap around. With 10 bytes and pos_ at 7, a request for 4 fails because only
        // 3 are left.
        if (n > d_.size() - pos_) bad();
        const std::uint8_t* p = d_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::uint8_t u8() { return *take(1); }
    std::uint32_t u32() { return rd32(take(4)); }

    // The variable's name as a reference: not empty, no NUL, at most the store's length.
    void name_ref(const std::uint8_t* p, std::size_t n, std::uint8_t* ref) {
        // The checks come before the name is interned, so a damaged name never enters the symbol
        // table.
        if (n == 0 || n > static_cast<std::size_t>(kMaxNameLen) || std::memchr(p, 0, n)) bad();
        ref[0] = OK_NAME;
        wr32(ref + 1, sym_intern_n(p, n));
        // PUBLIC has to run before the value is stored, so that the value goes into the variable
        // it declares.
        if (public_) call_routine(rtn_CMD_PUBLIC, {VWord{2}, reinterpret_cast<VWord>(ref), kNoArg});
    }

    // A type letter of the older layouts as a kind; other bytes are kinds themselves.
    static std::uint8_t letter_kind(std::uint8_t t) {
        // 'A' has no case and passes through unchanged; value() handles it as an array, and
        // elements() refuses it.
        switch (t) {
        case 'B': return OK_INT8;
        case 'C': return OK_TEXTZ;
        case 'D': return OK_DATE;
        case 'F': return OK_DOUBLE;
        case 'L': return OK_LOGICAL;
        case 'W': return OK_INT16;
        default: return t;
        }
    }

    // Reads a scalar's data into a cell that cell_for(kind, length) shapes.
    template <typename CellFor>
    void scalar(std::uint8_t kind, std::uint32_t length, CellFor cell_for) {
        // Indexed by kind, giving the one length that kind may have; -1 marks a kind refused here.
        // An entry of 8 accepts a stored length of 8 and refuses 7. The table depends on the
        // numeric values of the OK_ kinds and must change with them.
        static constexpr std::int32_t kFixed[] = {-1, 1, 2, 8, -1, -1, 1, 8, -1, 0};
        if (kind == OK_TEXTZ) {
            // The whole stored length is taken even when only kMemTextMax bytes are kept,
            // otherwise the next record would be read from the middle of this text. Taking comes
            // before cell_for, so a file that breaks off fails before the cell is shaped.
            const std::uint32_t keep = length > kMemTextMax ? kMemTextMax : length;
            const std::uint8_t* p = take(length);
            VarCell* c = cell_for(OK_TEXTZ, static_cast<std::int32_t>(keep));
            if (keep) std::memcpy(cell_data(c), p, keep);
            return;
        }
        // The range test must stay first, as it guards the table lookups after it.
        if (kind >= sizeof kFixed / sizeof kFixed[0] || kFixed[kind] < 0 ||
            length != static_cast<std::uint32_t>(kFixed[kind]))
            bad();
        const std::uint8_t* p = take(length);
        VarCell* c = cell_for(kind, static_cast<std::int32_t>(length));
        if (length) std::memcpy(cell_data(c), p, length);
        // Any nonzero byte becomes 1, so a logical in memory is 0 or 1 whatever the file held.
        if (kind == OK_LOGICAL) cell_data(c)[0] = p[0] ? 1 : 0;
    }

    static VarCell* element_cell(VarCell* el, std::uint8_t kind, std::int32_t length) {
        if (!cell_reshape(el, kind, length)) rt_error(ERR_NO_MEMORY);
        return el;
    }

    // The elements of an array just made, each {type, length, data}.
    void elements(const std::uint8_t* ref, bool letters) {
        // The count comes from the array just made, so the file must supply data for every element
        // or take() raises the error.
        ArrayDesc* d = arr_locate(ref).desc;
        for (std::uint32_t i = 0; i < d->count; ++i) {
            std::uint8_t kind = u8();
            if (letters) kind = letter_kind(kind);
            const std::uint32_t length = u32();
            // An array inside an array has no form in the file; put_scalar refuses to write one
            // too.
            if (kind == OK_NAMETEXT || kind == 'A') bad();
            VarCell* el = d->element(i);
            scalar(kind, length, [el](std::uint8_t k, std::int32_t n) { return element_cell(el, k, n); });
        }
    }

    // The rest of a record once its name is read: type, length, data.
    void value(const std::uint8_t* ref, bool letters) {
        std::uint8_t kind = u8();
        if (letters) kind = letter_kind(kind);
        const std::uint32_t length = u32();
        // The one-dimensional form, where length is the number of elements. SAVE does not write
        // it, as mem_write_value uses OK_NAMETEXT even for one dimension.
        if (kind == 'A') {
            if (length > static_cast<std::uint32_t>(kMaxArrayElements)) bad();
            // No element data follows a zero count, and length - 1 would wrap, so the record ends
            // without making an array.
            if (length == 0) return;
            arr_dim1(ref, length - 1);
            elements(ref, letters);
            return;
        }
        if (kind == OK_NAMETEXT) {
            // Here length is the number of dimensions; the limit protects sizes.
            if (length < 1 || length > static_cast<std::uint32_t>(kMaxMemDims)) bad();
            std::uint32_t sizes[kMaxMemDims];
            std::uint64_t total = 1;
            for (std::uint32_t i = 0; i < length; ++i) {
                const std::uint16_t s = rd16(take(2));
                if (s == 0) bad();
                total *= s;
                // Tested after each factor, so the 64-bit product stays small enough never to
                // overflow. Sizes 3 and 4 give a total of 12 and are handed to arr_dimn as 2 and
                // 3.
                if (total > static_cast<std::uint64_t>(kMaxArrayElements)) bad();
                sizes[i] = s - 1u;
            }
            arr_dimn(ref, length, sizes);
            elements(ref, letters);
            return;
        }
        scalar(kind, length, [ref](std::uint8_t k, std::int32_t n) { return cell_make(ref, k, n); });
    }

    void signed_record(bool letters) {
        const std::uint8_t n = u8();
        const std::uint8_t* p = take(n);
        std::uint8_t ref[kParsedRefSize];
        name_ref(p, n, ref);
        value(ref, letters);
    }

    void fixed_name_record() {
        // The name is padded with blanks to ten bytes. One that is all blanks ends with n at 0 and
        // is refused by name_ref.
        const std::uint8_t* p = take(10);
        std::size_t n = 10;
        while (n > 0 && p[n - 1] == ' ') --n;
        std::uint8_t ref[kParsedRefSize];
        name_ref(p, n, ref);
        value(ref, true);
    }

    void dbase_record() {
        // A 32-byte header: the name in the first 11 bytes, ended by a NUL if shorter, the type at
        // 11 and a text's length at 16. The data follows the header.
        const std::uint8_t* rec = take(32);
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(rec, 0, 11));
        std::uint8_t ref[kParsedRefSize];
        name_ref(rec, nul ? static_cast<std::size_t>(nul - rec) : 11, ref);
        // The top bit of the type byte is dropped: 0xC3 becomes 0x43, the letter 'C'.
        switch (rec[11] & 0x7F) {
        case 'C': {
            const std::uint16_t n = rd16(rec + 16);
            // The length includes one closing byte, which is taken but not kept: 6 stored bytes
            // give a text of 5. Zero is refused because n - 1 would wrap.
            if (n == 0) bad();
            const std::uint8_t* p = take(n);
            const std::uint32_t keep = n - 1u;
            VarCell* c = cell_make(ref, OK_TEXTZ, static_cast<std::int32_t>(keep));
            if (keep) std::memcpy(cell_data(c), p, keep);
            return;
        }
        case 'N': {
            const double v = rdf64(take(8));
            VarCell* c = cell_make(ref, OK_DOUBLE, 8);
            c->dbl = v;
            return;
        }
        case 'D': {
            const double julian = rdf64(take(8));
            char date[9] = "00000000";
            // A value outside the range, or one that is not a number, fails the comparisons and
            // leaves the eight zeros. The upper bound also keeps the cast to long within 32 bits.
            if (julian > kJulianOffset && julian < 1e9) date_from_day_number(static_cast<long>(julian) - kJulianOffset, date);
            VarCell* c = cell_make(ref, OK_DATE, 8);
            std::memcpy(c->bytes, date, 8);
            return;
        }
        case 'L': {
            const std::uint8_t v = u8();
            VarCell* c = cell_make(ref, OK_LOGICAL, 1);
            c->bytes[0] = v ? 1 : 0;
            return;
        }
        default: bad();
        }
    }

    const std::vector<std::uint8_t>& d_;
    const char* file_;
    bool public_;
    // Never beyond d_.size(): run() sets it to 2 only after checking the size, and otherwise only
    // take() moves it, after its own check. The subtraction in take() relies on this.
    std::size_t pos_ = 0;
};

void restore(const VWord* args, bool layout4) {
    const bool additive = arg_imm(args[0]) != 0;
    const bool make_public = arg_imm(args[1]) != 0;
    // Must come before the image is read in, or it would release the variables just restored.
    if (!additive) release_matching('A', "*");
    const std::string name = file_arg(arg_op(args[2]));
    const std::string path = find_existing_file(name);
    int h = path.empty() ? 0 : fh_open(path.c_str(), "r");
    // A FIFO or a device is no memory-variable file: its read may never answer or never end.
    if (h > 0 && !fh_regular(h)) {
        fh_close(h);
        h = 0;
    }
    if (h <= 0) rt_error_text(ERR_FILE_OPEN, name.c_str());
    // The variables of a file must fit into the arena: a longer file (zeros for ever, a
    // sparse file of gigabytes) is no file SAVE could have written, and is not read on.
    const std::size_t limit = fmbuf_size();
    std::vector<std::uint8_t> image;
    std::uint8_t buf[8192];
    for (;;) {
        const std::uint32_t got = fh_read(h, sizeof buf, buf);
        if (got == 0) break;
        image.insert(image.end(), buf, buf + got);
        // Checked after every block, so memory use passes the limit by at most one buffer.
        if (image.size() > limit) {
            fh_close(h);
            rt_error_text(ERR_FILE_READ, name.c_str());
        }
    }
    // Closed before the image is parsed, since a damaged record raises an error that would skip a
    // later close.
    fh_close(h);
    mem_restore_image(image, layout4, make_public, name.c_str());
}

}  // namespace

// An array is written as its kind, the number of dimensions, a 16-bit size for each, then its
// elements in storage order. A 3 by 4 array has 1 + 4 + 4 = 9 bytes before its 12 elements. A null
// goes to put_scalar, which raises the error; ref serves only to name the variable in an error.
void mem_write_value(std::vector<std::uint8_t>& out, VarCell* c, const std::uint8_t* ref) {
    if (c->kind != OK_NAMETEXT || c->length < 0) {
        put_scalar(out, c);
        return;
    }
    auto* d = static_cast<ArrayDesc*>(c->array);
    if (d->ndims > static_cast<std::uint32_t>(kMaxMemDims)) rt_error(ERR_ARRAY_SHAPE, ref);
    put8(out, OK_NAMETEXT);
    put32(out, d->ndims);
    for (std::uint32_t i = 0; i < d->ndims; ++i) put16(out, static_cast<std::uint16_t>(d->dims()[i].size));
    for (std::uint32_t i = 0; i < d->count; ++i) put_scalar(out, d->element(i));
}

void mem_restore_image(const std::vector<std::uint8_t>& image, bool layout4, bool make_public,
                       const char* file_name) {
    MemReader(image, file_name, make_public).run(layout4);
}

// SAVE TO file [ALL [LIKE | EXCEPT skeleton]] | SAVE TO file list: ArgDesc, file, mode,
// skeleton, references.
void rtn_CMD_SAVE(const VWord* args) {
    // All content is collected in memory first and written at the very end, so an error over any
    // variable leaves an existing file as it was.
    const std::string target = new_file_path(file_arg(arg_op(args[1])));
    const TextArg mode = lib_arg_text(args, 2);
    std::vector<std::uint8_t> out;
    // An empty mode means the list form, whose references start at the fourth argument.
    if (mode.length <= 0) {
        const unsigned n = lib_argc(args);
        for (unsigned i = 4; i <= n; ++i) {
            const std::uint8_t* ref = arg_ref_of(arg_op(args[i]));
            if (!ref) rt_error(ERR_PARAM_TYPE, arg_op(args[i]));
            // The cell is picked up from operand_state, where the lookup leaves it, so nothing
            // that does another lookup may come between this and put_record.
            if (!cell_find(ref) || !operand_state.value_acc.cell) rt_error(ERR_UNDEFINED_VAR, ref);
            put_record(out, record_name(ref), operand_state.value_acc.cell, ref);
        }
    } else {
        // Only the first letter counts: A takes all, E is EXCEPT and any other letter works as
        // LIKE.
        const char m = static_cast<char>(cp_upper(mode.data[0]));
        std::string sk = "*";
        if (m != 'A') {
            const TextArg t = lib_arg_text(args, 3);
            sk.assign(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
        }
        upcase_text(sk.data());
        VarWalkItem item;
        vars_rewind();
        while (vars_next(item)) {
            // Skips variables of a level deeper than the current one.
            if (item.level > levels.fase_depth) continue;
            const bool match = wildcard_match_text(sk.c_str(), item.name);
            // With skeleton "A*", the name "AB" is saved by LIKE and left out by EXCEPT.
            if (m == 'E' ? match : !match) continue;
            std::uint8_t ref[kParsedRefSize];
            ref[0] = OK_NAME;
            wr32(ref + 1, sym_find_text(item.name));
            VarCell* c = item.cell;
            if (c->length < 0 && operand_state.null_strict) rt_error_text(ERR_PARAM_TYPE, ".NULL.");
            // Refused here so that the error names the variable; put_scalar could only report the
            // kind.
            if (c->kind == OK_CODEBLOCK) rt_error(ERR_UNDEFINED_VAR, ref);
            put_record(out, item.name, c, ref);
        }
    }
    write_replacing(target, out);
}

void rtn_CMD_RESTORE(const VWord* args) { restore(args, false); }
// Differs from RESTORE only for a file without a signature, which it reads as dbase_record()
// entries up to a 0x1A byte or the end.
void rtn_CMD_RESTORE_(const VWord* args) { restore(args, true); }

}  // namespace vok
