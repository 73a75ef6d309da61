// Directory functions (CD, MD, RD, CURDIR, DISKSPACE), file attributes (ATTRIB), the file
// layer's error numbers (FERROR, DOSERROR), and the DIR and TYPE commands, which the
// companion module carries out line by line (KLR_DIRFILE, KLR_TYPEF).
//
// Names longer than a function's limit are refused rather than cut, so that a cut name can
// never lead to another directory. RD removes only an empty directory, never a file. Drive
// letters have no meaning here: MD and RD take the name as it is, DISKSPACE reports the file
// system of the current directory for every drive.
#include "runtime/lib/directories.h"

#include <cstring>
#include <string>

#include "platform/bytes_le.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/companion.h"
#include "runtime/core/date_text.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/output/colors.h"

namespace vok {

namespace {

constexpr std::size_t kDirNameMax = 250;

// The directory name of CD, MD and RD: "" when it is empty or longer than the limit.
std::string dir_name_arg(VWord w, bool trim) {
    std::string name = op_string(w);
    if (trim) name = trim_blanks(name);
    return name.size() <= kDirNameMax ? name : std::string();
}

void push_text(const std::string& s) {
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(s.data()), static_cast<std::int32_t>(s.size()));
}

}  // namespace

std::string attrib_letters(const FileStatus& st) {
    std::string out;
    if (!st.is_dir && !(st.permissions & kPermOwnerWrite)) out += 'R';
    if (st.is_dir) out += 'D';
    else out += 'A';
    return out;
}

unsigned attrib_apply(unsigned word, std::string_view change) {
    std::string c;
    for (char ch : change)
        if (ch != ' ') c += ascii_upper(ch);
    std::size_t i = 0;
    while (i < c.size()) {
        const char op = c[i];
        if ((op != '+' && op != '-' && op != '=') || i + 1 >= c.size()) {
            ++i;
            continue;
        }
        const char who = c[i + 1];
        const unsigned shift_mask = who == 'U' ? 0700u : who == 'G' ? 0070u : who == 'O' ? 0007u : 0777u;
        std::size_t j = i + 2;
        unsigned bits = 0;
        // Every permission letter after the class letter belongs to the same change.
        for (; j < c.size() && (c[j] == 'R' || c[j] == 'W' || c[j] == 'X'); ++j)
            bits |= c[j] == 'R' ? 0444u : c[j] == 'W' ? 0222u : 0111u;
        bits &= shift_mask;
        if (op == '=') word = bits;
        else if (op == '+') word |= bits;
        else word &= ~bits;
        i = j;
    }
    return word & 0777u;
}

// CD(cDir): .T. when the current directory changed.
void rtn_CD(const VWord* args) {
    const std::string name = dir_name_arg(args[0], false);
    pshl_kxrpn(!name.empty() && dir_change(name.c_str()) ? 1 : 0);
}

// MD(cDir): .T. when the directory was created (.F. when anything of the name exists).
void rtn_MD(const VWord* args) {
    const std::string name = dir_name_arg(args[0], true);
    pshl_kxrpn(!name.empty() && dir_make(name.c_str()) ? 1 : 0);
}

// RD(cDir): .T. when the empty directory was removed.
void rtn_RD(const VWord* args) {
    const std::string name = dir_name_arg(args[0], true);
    pshl_kxrpn(!name.empty() && dir_remove(name.c_str()) ? 1 : 0);
}

// CURDIR([cDrive]): the current directory; the drive is not used.
void rtn_CURDIR(const VWord*) { push_text(dir_current()); }

// DISKSPACE([nDrive]): free bytes.
void rtn_DISKSPACE(const VWord* args) {
    const std::int64_t n = lib_arg_int(args, 1, -1);
    std::string root;
    if (n >= 0 && n < 26) root = std::string(1, static_cast<char>('A' + n)) + ":/";
    pshnum_kxrpn(disk_free(root.c_str()));
}

// ATTRIB(cFile [, cChange]): the letters before the change; "" for a missing file.
void rtn_ATTRIB(const VWord* args) {
    const TextArg t = lib_arg_text(args, 1);
    const std::string name(reinterpret_cast<const char*>(t.data), t.length > 0 ? static_cast<std::size_t>(t.length) : 0);
    FileStatus st;
    if (name.empty() || name.find('\0') != std::string::npos || !file_status(name.c_str(), &st)) {
        push_text("");
        return;
    }
    const std::string letters = attrib_letters(st);
    if (lib_arg_given(args, 2)) {
        const TextArg c = lib_arg_text(args, 2);
        const unsigned word = attrib_apply(
            st.permissions, std::string_view(reinterpret_cast<const char*>(c.data), c.length > 0 ? c.length : 0));
        // Only the owner's write permission is changed: the change texts read the other
        // letters for all three classes, which must not open a file to everybody.
        if ((word & kPermOwnerWrite) != (st.permissions & kPermOwnerWrite))
            file_set_owner_write(name.c_str(), (word & kPermOwnerWrite) != 0);
    }
    push_text(letters);
}

// FERROR(): the number of the file layer's last failure.
void rtn_uFERROR(const VWord*) { pshnum_kxrpn(fh_error_number()); }

// DOSERROR(): the system's own number of that failure.
void rtn_DOSERROR(const VWord*) { pshnum_kxrpn(fh_os_error()); }

// DIR [skeleton] [COLOR c]: a heading for the default "*.dbf", then one companion call per
// matching file.
void rtn_CMD_DIR(const VWord* args) {
    std::string skel = trim_blanks(op_string(args[0]));
    const bool heading = skel.empty();
    if (heading) skel = "*.dbf";
    if (skel.size() > kDirNameMax) return;
    const std::vector<DirEntry> found = dir_search(skel.c_str(), true);
    if (found.empty()) return;
    const std::uint8_t* colour = args[1] == kNoArg ? nullptr : arg_op(args[1]);
    con_set_attr(color_first(colour));
    con_newline();
    if (heading) {
        con_puts("Database Files    # Records    Last Update     Size");
        con_newline();
    }
    static const std::uint8_t kNil[1] = {OK_NIL};
    for (const DirEntry& e : found) {
        std::uint8_t flag[2] = {OK_LOGICAL, static_cast<std::uint8_t>(heading ? 1 : 0)};
        std::string name_op(1, static_cast<char>(OK_TEXTZ));
        name_op += e.name.substr(0, e.name.find('\0'));
        name_op += '\0';
        std::uint8_t size[9] = {OK_DOUBLE};
        wrf64(size + 1, e.status.size);
        std::uint8_t date[9] = {OK_DATE};
        ymd_to_text(static_cast<unsigned>(e.status.modified.year), static_cast<unsigned>(e.status.modified.month),
                    static_cast<unsigned>(e.status.modified.day), reinterpret_cast<char*>(date + 1));
        const VWord call[6] = {
            5,
            reinterpret_cast<VWord>(flag),
            reinterpret_cast<VWord>(name_op.data()),
            reinterpret_cast<VWord>(size),
            reinterpret_cast<VWord>(date),
            colour ? args[1] : reinterpret_cast<VWord>(kNil),
        };
        companion_call("KLR_DIRFILE", call);
    }
    con_sync_cursor();
}

// TYPE file [TO PRINTER] [TO FILE name]: the companion writes the file; a file that cannot
// be read is error 58 before anything is written.
void rtn_CMD_TYPE(const VWord* args) {
    const std::string name = op_string(args[0]);
    const int h = name.empty() || name.find('\0') != std::string::npos ? 0 : fh_open(name.c_str(), "rs");
    if (h <= 0) rt_error(ERR_FILE_OPEN, arg_op(args[0]));
    fh_close(h);
    static const std::uint8_t kNil[1] = {OK_NIL};
    VWord call[5] = {4, args[0], args[1], args[2], args[3]};
    for (int i = 1; i <= 4; ++i)
        if (call[i] == kNoArg) call[i] = reinterpret_cast<VWord>(kNil);
    companion_call("KLR_TYPEF", call);
}

}  // namespace vok
