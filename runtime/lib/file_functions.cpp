// The file functions on handles (FOPEN and its family), the file tests (FILE, FPATH), and
// the commands that copy, rename and delete files.
//
// Handles are the numbers 1000-1499 of the file-handle table. The functions report failure
// by their results (-1, .F.) and leave its number for FERROR; each starts with no error, so
// that FERROR tells about the last file function called; COPY FILE raises error 58 when a file cannot be opened and
// error 20 when the copy cannot be written whole. Nothing here replaces, deletes or
// truncates a file the program did not name: RENAME refuses an existing target, and a name
// longer than a command's limit is refused rather than cut.
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/rt_error.h"
#include "runtime/core/file_names.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"

namespace vok {

namespace {

constexpr std::size_t kFopenNameMax = 250;
constexpr std::size_t kFcreateNameMax = 64;
constexpr std::size_t kDeleteNameMax = 132;
constexpr std::int64_t kReadMax = 65000;
constexpr std::uint32_t kCopyBlock = 30000;

std::string text_of(TextArg t) {
    return t.length > 0 ? std::string(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length))
                        : std::string();
}

// A handle argument: only numbers of the table reach the file layer.
int handle_arg(const VWord* args, unsigned i) {
    const std::int64_t h = lib_arg_int(args, i, kNoFile);
    return h >= 1000 && h < 1500 ? static_cast<int>(h) : kNoFile;
}

void push_handle(int h) { pshnum_kxrpn(h > 0 ? h : -1); }

// The bytes still to read from the current position, or -1 when it cannot be had.
std::int64_t bytes_left(int h) {
    const std::int64_t pos = fh_seek(h, 1, 0);
    if (pos < 0 || h == kNoFile) return -1;
    const std::int64_t end = fh_seek(h, 2, 0);
    fh_seek(h, 0, pos);
    return end < pos ? 0 : end - pos;
}

}  // namespace

// FOPEN(cName [, nMode]): 0 read, 1 write, 2 both; 3-5 the same shared.
void rtn_uFOPEN(const VWord* args) {
    fh_clear_error();
    std::string name = text_of(lib_arg_text(args, 1));
    const std::int64_t mode = lib_arg_int(args, 2, 0);
    static const char* const kModes[] = {"r", "w", "rw", "sr", "sw", "srw"};
    if (mode < 0 || mode > 5 || name.size() > kFopenNameMax) {
        pshnum_kxrpn(-1);
        return;
    }
    push_handle(fh_open(name.c_str(), kModes[mode]));
}

// FCREATE(cName [, nAttr]): a new empty file (an existing one emptied).
void rtn_uFCREATE(const VWord* args) {
    fh_clear_error();
    const std::string name = text_of(lib_arg_text(args, 1));
    if (name.empty() || name.size() > kFcreateNameMax) {
        pshnum_kxrpn(-1);
        return;
    }
    push_handle(fh_open(name.c_str(), "c"));
}

void rtn_uFCLOSE(const VWord* args) {
    fh_clear_error();
    std::int32_t h = kNoFile;
    arg_long(arg_op(args[0]), h);
    pshl_kxrpn(h >= 1000 && h < 1500 && fh_close(h) == 0 ? 1 : 0);
}

void rtn_uFCOMMIT(const VWord*) { pshl_kxrpn(1); }

// FREAD(nHandle, @cBuffer, nBytes): the variable becomes exactly the bytes read.
void rtn_uFREAD(const VWord* args) {
    fh_clear_error();
    const int h = handle_arg(args, 1);
    std::int64_t n = lib_arg_int(args, 3, 0);
    const std::int64_t left = bytes_left(h);
    if (left < 0) {
        pshnum_kxrpn(-1);
        return;
    }
    if (n < 0) n = 0;
    if (n > left) n = left;
    if (n > kReadMax) n = kReadMax;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(n) + 1);
    const std::uint32_t got = fh_read(h, static_cast<std::uint32_t>(n), buf.data());
    pshc_kxrpn(buf.data(), static_cast<std::int32_t>(got));
    if (lib_argc(args) >= 2) assign_top_to(arg_op(args[2]));
    else pop_kxrpn();
    pshnum_kxrpn(got);
}

// FREADSTR(nHandle, nBytes [, cStop]): the bytes before the stop character (or a NUL).
void rtn_uFREADSTR(const VWord* args) {
    fh_clear_error();
    const int h = handle_arg(args, 1);
    std::int64_t n = lib_arg_int(args, 2, 0);
    if (n < 0) n = 0;
    if (n > kReadMax) n = kReadMax;
    const std::string stop = lib_arg_given(args, 3) ? text_of(lib_arg_text(args, 3)) : std::string();
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    const std::uint32_t got = fh_read(h, static_cast<std::uint32_t>(n), buf.data());
    const char end = stop.empty() ? '\0' : stop[0];
    std::size_t k = 0;
    while (k < got && buf[k] != end) ++k;
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(buf.data()), static_cast<std::int32_t>(k));
}

// FWRITE(nHandle, cText [, nBytes]): the count written.
void rtn_uFWRITE(const VWord* args) {
    fh_clear_error();
    const int h = handle_arg(args, 1);
    TextArg t = lib_arg_text(args, 2);
    std::int64_t n = lib_arg_int(args, 3, t.length);
    if (n < 0) n = 0;
    if (n > t.length) n = t.length;
    pshnum_kxrpn(h == kNoFile ? 0 : fh_write(h, static_cast<std::uint32_t>(n), t.data));
}

// FSEEK(nHandle, nOffset [, nOrigin]): the new position.
void rtn_uFSEEK(const VWord* args) {
    fh_clear_error();
    if (lib_argc(args) < 2) rt_error(ERR_PARAM_COUNT);
    const int h = handle_arg(args, 1);
    const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(trunc_to_i64(lib_arg_double(args, 2, 0))));
    const std::int64_t origin = lib_arg_int(args, 3, 0);
    pshnum_kxrpn(h == kNoFile ? -1 : static_cast<double>(fh_seek(h, static_cast<int>(origin), offset)));
}

// FILE(cName): .T. when the name finds a file along SET DEFAULT and SET PATH.
void rtn_uFILE(const VWord* args) {
    const std::string name = op_string(args[0]);
    pshl_kxrpn(!name.empty() && path_resolve(name, true).found ? 1 : 0);
}

// FPATH(cName [, lSearch]): the path the name leads to.
void rtn_FPATH(const VWord* args) {
    const std::string name = text_of(lib_arg_text(args, 1));
    const std::string path = path_resolve(name, lib_arg_logical(args, 2, false)).path;
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(path.data()), static_cast<std::int32_t>(path.size()));
}

// COPY FILE a TO b: the source found along SET PATH, the target under SET DEFAULT.
void rtn_CMD_COPYFILE(const VWord* args) {
    const std::string from = op_string(args[0]);
    const std::string to = op_string(args[1]);
    std::string src = find_existing_file(from);
    if (src.empty()) src = new_file_path(from);
    const int in = fh_open(src.c_str(), "rs");
    if (in <= 0) rt_error(ERR_FILE_OPEN, arg_op(args[0]));
    const std::string dst = new_file_path(to);
    // The target is taken only once the source is held, and a create of the source itself
    // is refused by its sharing lock before anything is emptied.
    const int out = fh_open(dst.c_str(), "c");
    if (out <= 0) {
        fh_close(in);
        rt_error(ERR_FILE_OPEN, arg_op(args[1]));
    }
    std::vector<std::uint8_t> block(kCopyBlock);
    for (;;) {
        const std::uint32_t n = fh_read(in, kCopyBlock, block.data());
        if (n == 0) break;
        if (fh_write(out, n, block.data()) != n) {
            fh_close(in);
            fh_close(out);
            rt_error_text(ERR_WRITE, dst.c_str());
        }
    }
    fh_close(in);
    fh_close(out);
}

// RENAME a TO b: never onto an existing file.
void rtn_CMD_RENAME(const VWord* args) {
    const std::string from = op_string(args[0]);
    const std::string to = op_string(args[1]);
    if (!from.empty() && !to.empty()) fh_rename(from.c_str(), to.c_str());
}

// DELETE FILE name: a name beyond the limit names nothing (it is not cut).
void rtn_CMD_DELEFILE(const VWord* args) {
    const std::string name = op_string(args[0]);
    if (!name.empty() && name.size() <= kDeleteNameMax) fh_delete(name.c_str());
}

// ERASE skeleton: every file the wildcards match.
void rtn_CMD_ERASE(const VWord* args) {
    const std::string skel = op_string(args[0]);
    if (skel.empty()) return;
    std::vector<std::string> names;
    std::vector<char> buf(skel.size() + kPathNameMax + 2);
    for (char* part = mod_find_first(skel.c_str(), buf.data(), buf.size()); part; part = mod_find_next())
        names.emplace_back(buf.data());
    for (const std::string& n : names) fh_delete(n.c_str());
}

}  // namespace vok
