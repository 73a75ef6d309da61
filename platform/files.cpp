// The file-handle table and the file primitives over POSIX files.
//
// Handle numbers 1000-1499 map to 500 slots of system descriptors. Sharing modes are held
// as flock() locks (exclusive for an open without 'S', shared with it): they belong to the
// open file description, so a second handle in this process or a handle of another process
// sees them, and they never interfere with the byte-range locks of fh_lock, which are
// open-file-description fcntl locks (F_OFD_SETLK) and so also belong to the handle.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <ctime>
#include "platform/file_map.h"
#include "platform/platform_limits.h"
#include "platform/rt_error.h"
#include "platform/text.h"

namespace vok {


namespace {

// A byte range locked through a handle.
struct LockRange {
    std::int64_t start;
    std::uint32_t length;
};

struct Slots {
    int fd[kMaxFiles];
    bool writable[kMaxFiles] = {};             // write access was asked for
    std::vector<LockRange> locks[kMaxFiles];   // ranges this handle holds
    int handed_out = 0;  // slots ever handed out; they are used in order first
    Slots() { std::fill(fd, fd + kMaxFiles, -1); }
};
// The state of a running module search.
struct FindState {
    std::vector<std::string> matches;
    std::size_t next = 0;
    char* buffer = nullptr;
    char* file_part = nullptr;
    std::size_t room_left = 0;
};

// The handle slots, the last failure, the running module search and the work files that
// go when the program ends.
struct FileLocal {
    Slots slots{};
    int last_error = 0;
    FindState find{};
    std::vector<std::string> work_files;
};
FileLocal g;

// The system error number of the file layer's last failure (0: none since the last clear).
int failed(int err) {
    g.last_error = err;
    return err;
}

// A new slot for an open descriptor; error 80 when all are in use (the descriptor is
// closed first so that it does not leak).
int adopt(int fd, bool writable) {
    int slot = -1;
    if (g.slots.handed_out < kMaxFiles) {
        slot = g.slots.handed_out++;
    } else {
        for (int i = 0; i < kMaxFiles; ++i)
            if (g.slots.fd[i] == -1) {
                slot = i;
                break;
            }
    }
    if (slot < 0) {
        ::close(fd);
        rt_error(ERR_TOO_MANY_FILES);
    }
    g.slots.fd[slot] = fd;
    g.slots.writable[slot] = writable;
    file_map::close(slot);
    g.slots.locks[slot].clear();
    return kFirstHandle + slot;
}

// The descriptor of a handle number: -1 for kNoFile and for a slot that is not open (the
// system call then fails harmlessly); error 2 for a number outside the table.
int fd_of(int h) {
    if (h == kNoFile) return -1;
    if (h < kFirstHandle || h >= kFirstHandle + kMaxFiles) rt_error_text(ERR_INTERNAL, "Invalid Internal Handle");
    return g.slots.fd[h - kFirstHandle];
}

bool same_folded(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (cp_upper(*a) != cp_upper(*b)) return false;
    return *a == *b;
}

bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The entry of directory dir (a path, "" for the current one) whose name equals name when
// both are upper-cased; the smallest such name, so that the choice does not depend on the
// order of the directory.
bool folded_match(const std::string& dir, const std::string& name, std::string& out) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        if (!same_folded(e->d_name, name.c_str())) continue;
        if (!found || std::strcmp(e->d_name, out.c_str()) < 0) out = e->d_name;
        found = true;
    }
    ::closedir(d);
    return found;
}

// The system's name for a program's file name: "\" is "/"; when the exact name does not
// exist, each part that does not exist is looked up case-insensitively in its directory.
// A part with no match is kept as given (a new file, or a missing directory).
std::string os_name(const char* name, bool fold) {
    std::string p(name);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!fold || p.empty() || exists(p)) return p;
    std::string out;
    std::size_t i = 0;
    if (p[0] == '/') {
        out = "/";
        i = 1;
    }
    bool lost = false;  // once a part is missing, the rest cannot be matched
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (!part.empty()) {
            std::string dir = out;
            std::string cand = out + part;
            std::string match;
            if (!lost && !exists(cand) && part != "." && part != ".." && folded_match(dir, part, match))
                cand = out + match;
            else if (!exists(cand))
                lost = true;
            out = cand;
        }
        if (j < p.size()) out += '/';
        i = j + 1;
    }
    return out;
}

// The directory part of a system name ("" for the current directory).
std::string dir_part(const std::string& p) {
    std::size_t k = p.rfind('/');
    if (k == std::string::npos) return "";
    return k == 0 ? "/" : p.substr(0, k);
}

bool is_dir(const std::string& p) {
    struct stat st;
    return ::stat(p.empty() ? "." : p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int open_named(const char* name, const char* modes, bool fold) {
    if (!name || !modes) return -1;
    bool create = modes[0] == 'C' || modes[0] == 'c';
    bool rd = create, wr = create, shared = false, owner_only = false;
    for (const char* m = modes; *m; ++m) {
        char c = cp_upper(*m);
        if (c == 'W') wr = true;
        if (c == 'R') rd = true;
        if (c == 'S') shared = true;
        if (c == 'P') owner_only = true;
    }
    std::string path = os_name(name, fold);
    if (path.empty()) return -1;
    // Never O_TRUNC: a create truncates only once it holds the file (below). A handle that
    // asked only for reading is still opened for writing where the file allows it, because
    // only a writable descriptor can hold an exclusive byte lock; fh_write refuses to write
    // through it all the same.
    int access = create ? (O_RDWR | O_CREAT) : wr && !rd ? O_WRONLY : O_RDWR;
    int flags = O_CLOEXEC | O_NOCTTY | access;
    int fd = ::open(path.c_str(), flags, owner_only ? 0600 : 0666);
    if (fd < 0 && !create && !wr && (errno == EACCES || errno == EROFS || errno == ETXTBSY))
        fd = ::open(path.c_str(), O_CLOEXEC | O_NOCTTY | O_RDONLY);
    if (fd < 0) {
        int err = failed(errno);
        // "File not found" only when the directory is there; a missing directory (or a part
        // of the path that is not a directory) is another failure.
        if (err == ENOENT && !create && is_dir(dir_part(path))) return 0;
        if (err == ENOENT) failed(ENOTDIR);   // the directory part is what is missing
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        failed(EISDIR);
        ::close(fd);
        return -1;
    }
    // The sharing lock comes before any truncation: a create refused because another
    // handle holds the file must leave that file as it is. Devices (the printer names that
    // stand for /dev/null) are neither shared nor truncated.
    bool regular = S_ISREG(st.st_mode);
    if (regular && ::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        failed(EWOULDBLOCK);
        ::close(fd);
        return -1;
    }
    if (create && regular && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return adopt(fd, wr);
}

bool fits(const std::string& s, std::size_t room) { return s.size() + 1 <= room; }

}  // namespace

void fh_startup() { std::signal(SIGXFSZ, SIG_IGN); }
void fh_before_exec() { std::signal(SIGXFSZ, SIG_DFL); }

int fh_open(const char* name, const char* modes) { return open_named(name, modes, true); }
int fh_open_exact(const char* name, const char* modes) { return open_named(name, modes, false); }

bool fh_os_name(const char* name, char* out, std::size_t room, bool must_exist) {
    if (!name || !out || room == 0) return false;
    std::string p = os_name(name, true);
    if (must_exist && !exists(p)) return false;
    if (!fits(p, room)) return false;
    std::memcpy(out, p.c_str(), p.size() + 1);
    return true;
}

namespace {

// n bytes from fd into buffer in as many calls as it takes: at `offset` when it is 0 or more
// (the file position stays where it is), else from the position. A failure is recorded.
std::uint32_t read_bytes(int fd, void* buffer, std::uint32_t n, std::int64_t offset) {
    auto* b = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < n) {
        ssize_t r = offset < 0 ? ::read(fd, b + done, n - done)
                               : ::pread(fd, b + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) failed(errno);
        if (r <= 0) break;
        done += static_cast<std::uint32_t>(r);
    }
    return done;
}

// The same for writing; a write that takes nothing counts as a full disk.
std::uint32_t write_bytes(int fd, const void* buffer, std::uint32_t n, std::int64_t offset) {
    const auto* b = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < n) {
        ssize_t r = offset < 0 ? ::write(fd, b + done, n - done)
                               : ::pwrite(fd, b + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            failed(r < 0 ? errno : ENOSPC);
            break;
        }
        done += static_cast<std::uint32_t>(r);
    }
    return done;
}

// The descriptor of a handle to read (write: one opened for writing), or -1 with the failure
// recorded (none for the no-file handle).
int readable_fd(int h) {
    const int fd = fd_of(h);
    if (fd < 0 && h != kNoFile) failed(EBADF);
    return fd;
}
int writable_fd(int h) {
    const int fd = fd_of(h);
    if (fd < 0 || !g.slots.writable[h - kFirstHandle]) {
        if (h != kNoFile) failed(fd < 0 ? EBADF : EACCES);
        return -1;
    }
    return fd;
}

}  // namespace

std::uint32_t fh_read(int h, std::uint32_t n, void* buffer) {
    const int fd = readable_fd(h);
    return fd < 0 ? 0 : read_bytes(fd, buffer, n, -1);
}

std::uint32_t fh_write(int h, std::uint32_t n, const void* buffer) {
    const int fd = writable_fd(h);
    return fd < 0 ? 0 : write_bytes(fd, buffer, n, -1);
}

std::uint32_t fh_read_at(int h, std::int64_t offset, std::uint32_t n, void* buffer) {
    if (offset < 0) {
        if (h != kNoFile) failed(EINVAL);
        return 0;
    }
    const int fd = readable_fd(h);
    if (fd < 0) return 0;
    const int slot = h - kFirstHandle;
    if (file_map::read(slot, offset, n, buffer)) return n;
    const std::uint32_t got = read_bytes(fd, buffer, n, offset);
    if (got > 0) file_map::reached(slot, fd, offset + got);
    return got;
}

std::uint32_t fh_write_at(int h, std::int64_t offset, std::uint32_t n, const void* buffer) {
    if (offset < 0) {
        if (h != kNoFile) failed(EINVAL);
        return 0;
    }
    const int fd = writable_fd(h);
    if (fd < 0) return 0;
    const std::uint32_t done = write_bytes(fd, buffer, n, offset);
    file_map::wrote(h - kFirstHandle, fd, offset, done, buffer);
    return done;
}

void fh_map_reads(int h, bool scatter) {
    const int fd = fd_of(h);
    if (fd >= 0) file_map::enable(h - kFirstHandle, fd, scatter);
}

std::int64_t fh_seek(int h, int whence, std::int64_t offset) {
    int fd = fd_of(h);
    if (h == kNoFile) return 0;
    int w = whence == 1 ? SEEK_CUR : (whence == 2 ? SEEK_END : SEEK_SET);
    off_t r = ::lseek(fd, static_cast<off_t>(offset), w);
    if (r < 0) failed(errno);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

int fh_close(int h) {
    int fd = fd_of(h);
    if (h == kNoFile) return 0;
    g.slots.fd[h - kFirstHandle] = -1;
    g.slots.locks[h - kFirstHandle].clear();  // the system drops them with the descriptor
    file_map::close(h - kFirstHandle);
    if (fd < 0) return failed(EBADF);
    return ::close(fd) == 0 ? 0 : failed(errno);
}

int fh_lock(int h, int mode, std::uint32_t n) {
    int fd = fd_of(h);
    if (mode != 0 && mode != 1) rt_error_text(ERR_INTERNAL, "Lock_File");
    if (h == kNoFile) return 0;
    if (fd < 0) return -1;
    if (n == 0) return 0;  // a length of 0 would mean "to the end and beyond" here
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0) return -1;
    // The system lets a handle lock over its own locks (merging them) and unlock any part of
    // them. The lock protocol of the tables counts on the stricter rule that a handle is
    // refused a range overlapping one it holds, and that only a range held exactly can be
    // unlocked, so the handle's ranges are kept here and checked first.
    std::vector<LockRange>& held = g.slots.locks[h - kFirstHandle];
    auto same = std::find_if(held.begin(), held.end(), [&](const LockRange& r) {
        return r.start == pos && r.length == n;
    });
    if (mode == 1) {
        if (same == held.end()) return -1;
    } else {
        for (const LockRange& r : held)
            if (pos < r.start + r.length && r.start < pos + static_cast<std::int64_t>(n)) return -1;
    }
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_whence = SEEK_SET;
    fl.l_start = pos;
    fl.l_len = static_cast<off_t>(n);
    fl.l_pid = 0;
    fl.l_type = mode == 0 ? F_WRLCK : F_UNLCK;
    bool done = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
    if (!done && mode == 0 && errno == EBADF) {
        // A descriptor that could only be opened for reading can hold a read lock only.
        fl.l_type = F_RDLCK;
        done = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
    }
    if (!done) return -1;
    if (mode == 0) held.push_back({pos, n});
    else held.erase(same);
    return 0;
}

int fh_truncate(int h, std::int64_t n) {
    int fd = fd_of(h);
    if (fd < 0 || !g.slots.writable[h - kFirstHandle] || n < 0) return EBADF;
    if (::ftruncate(fd, static_cast<off_t>(n)) != 0) return errno;
    file_map::truncated(h - kFirstHandle, n);
    return 0;
}

int fh_delete(const char* name) {
    if (!name) return ENOENT;
    std::string p = os_name(name, true);
    return ::unlink(p.c_str()) == 0 ? 0 : failed(errno);
}

void fh_work_file_add(const char* name) { g.work_files.emplace_back(name); }

void fh_work_file_drop(const char* name) {
    auto& list = g.work_files;
    list.erase(std::remove(list.begin(), list.end(), std::string(name)), list.end());
}

void fh_delete_work_files() {
    for (const std::string& name : g.work_files) fh_delete(name.c_str());
    g.work_files.clear();
}

int fh_rename(const char* from, const char* to) {
    if (!from || !to) return 0;
    std::string src = os_name(from, true);
    std::string dst(to);
    std::replace(dst.begin(), dst.end(), '\\', '/');
    // The target's directory is found like any other; its last part is taken as given, but a
    // file whose name differs from it only in case counts as existing (no twins), unless
    // that file is the source itself (a rename that only changes the case).
    std::string ddir = dir_part(dst);
    std::string dname = dst.substr(dst.rfind('/') == std::string::npos ? 0 : dst.rfind('/') + 1);
    if (!ddir.empty()) ddir = os_name(ddir.c_str(), true);
    std::string target = ddir.empty() ? dname : (ddir == "/" ? "/" + dname : ddir + "/" + dname);
    std::string twin;
    if (folded_match(ddir, dname, twin)) {
        struct stat a, b;
        std::string tw = ddir.empty() ? twin : (ddir == "/" ? "/" + twin : ddir + "/" + twin);
        if (::lstat(src.c_str(), &a) != 0 || ::lstat(tw.c_str(), &b) != 0 || a.st_ino != b.st_ino ||
            a.st_dev != b.st_dev)
            return 0;
    }
    // Never replace an existing file: renameat2 refuses, and where it is not supported a
    // hard link (which refuses too) followed by the removal of the old name does the same.
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 1;
    if (errno == EINVAL || errno == ENOSYS) {
        if (::link(src.c_str(), target.c_str()) == 0) {
            ::unlink(src.c_str());
            return 1;
        }
    }
    failed(errno);
    return 0;
}

int fh_replace(const char* from, const char* to) {
    if (!from || !to) return 0;
    const std::string src = os_name(from, true);
    // The existing file of that name (found ignoring case) is the one replaced.
    const std::string target = os_name(to, true);
    return ::rename(src.c_str(), target.c_str()) == 0 ? 1 : 0;
}

int fh_temp(char* name_out) {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir || std::strlen(dir) + 11 > kTempNameRoom - 1) dir = "/tmp";
    std::string tmpl = std::string(dir);
    if (tmpl.back() != '/') tmpl += '/';
    tmpl += "VokXXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    // The file is made and opened in one step, so no other program can take the name in
    // between; it is held exclusively like any file opened with "c".
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (name_out) name_out[0] = 0;
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        ::unlink(buf.data());
        return -1;
    }
    if (name_out) std::memcpy(name_out, buf.data(), buf.size());
    return adopt(fd, true);
}

double disk_free(const char* root) {
    std::string p = root ? root : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    // A drive name ("C:", "C:/") stands for the current file system.
    if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
    if (p.empty()) p = ".";
    struct statvfs s;
    if (::statvfs(p.c_str(), &s) != 0) return 0;
    return static_cast<double>(s.f_bavail) * static_cast<double>(s.f_frsize);
}

void env_copy(const char* variable, char* out, std::size_t room) {
    if (!out || room == 0) return;
    out[0] = 0;
    const char* v = variable ? std::getenv(variable) : nullptr;
    if (!v) return;
    std::size_t n = std::min(std::strlen(v), room - 1);
    std::memcpy(out, v, n);
    out[n] = 0;
}

const char* path_list_next(const char* position, char* out) {
    out[0] = 0;
    if (!position) return position;
    std::size_t n = 0;
    const char* p = position;
    for (; *p && *p != ';'; ++p)
        if (n < kPathElemRoom - 1) out[n++] = *p;
    while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\\' || (out[n - 1] == '/' && n > 1))) --n;
    out[n] = 0;
    return *p == ';' ? p + 1 : p;
}

// ---- Wildcard search for module names ----

namespace {


bool wild_match(const char* pat, const char* name) {
    // "*" any run, "?" one character, case-insensitive; backtracking over the last "*".
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat == '?' || (*pat && cp_upper(*pat) == cp_upper(*name))) {
            ++pat;
            ++name;
        } else if (star) {
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*') ++pat;
    return *pat == 0;
}

char* find_emit() {
    while (g.find.next < g.find.matches.size()) {
        const std::string& m = g.find.matches[g.find.next++];
        if (m.size() + 1 <= g.find.room_left) {
            std::memcpy(g.find.file_part, m.c_str(), m.size() + 1);
            return g.find.file_part;
        }
    }
    g.find = FindState{};
    return nullptr;
}

}  // namespace

std::vector<DirEntry> dir_search(const char* pattern, bool files_only) {
    std::vector<DirEntry> out;
    if (!pattern) return out;
    std::string dir(pattern);
    std::replace(dir.begin(), dir.end(), '\\', '/');
    const std::size_t cut = dir.find_last_of("/:");
    std::string pat = cut == std::string::npos ? dir : dir.substr(cut + 1);
    dir = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
    if (pat == "*.*") pat = "*";
    std::string osdir = dir.empty() ? "" : os_name(dir.c_str(), true);
    DIR* d = ::opendir(osdir.empty() ? "." : osdir.c_str());
    if (!d) {
        failed(errno);
        return out;
    }
    while (dirent* e = ::readdir(d)) {
        if (!wild_match(pat.c_str(), e->d_name)) continue;
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        std::string full = osdir.empty() ? e->d_name : osdir + (osdir.back() == '/' ? "" : "/") + e->d_name;
        FileStatus st;
        if (!file_status(full.c_str(), &st) || (files_only && st.is_dir)) continue;
        if (!st.is_dir && !fh_is_file(full.c_str())) continue;
        out.push_back({e->d_name, st});
    }
    ::closedir(d);
    // Directory order is arbitrary here; matches come in byte order of their upper-cased
    // names (the first module match names the entry procedure, listings are sorted).
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        std::string x = a.name, y = b.name;
        upcase_bytes(x.data(), x.size());
        upcase_bytes(y.data(), y.size());
        return x != y ? x < y : a.name < b.name;
    });
    return out;
}

char* mod_find_first(const char* pattern, char* buffer, std::size_t room) {
    g.find = FindState{};
    if (!pattern || !buffer) return nullptr;
    std::size_t len = std::strlen(pattern);
    if (len + 1 > room) return nullptr;
    std::memcpy(buffer, pattern, len + 1);
    std::size_t cut = 0;
    for (std::size_t i = 0; i < len; ++i)
        if (buffer[i] == '\\' || buffer[i] == '/' || buffer[i] == ':') cut = i + 1;
    for (const DirEntry& e : dir_search(buffer, true)) g.find.matches.push_back(e.name);
    g.find.buffer = buffer;
    g.find.file_part = buffer + cut;
    g.find.room_left = room - cut;
    return find_emit();
}

char* mod_find_next() {
    if (!g.find.buffer) return nullptr;
    return find_emit();
}

// ---- File names ----

MadeName make_file_name(const char* text, std::size_t length, const char* default_ext) {
    MadeName m;
    if (length > static_cast<std::size_t>(kMaxFileName)) length = kMaxFileName;
    std::size_t n = 0;
    while (text && n < length && text[n]) ++n;
    if (n) std::memcpy(m.full, text, n);
    m.full[n] = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (m.full[i] == '\\' || m.full[i] == '/' || m.full[i] == ':') start = i + 1;
    std::size_t end = start;
    while (end < n && m.full[end] != '.') ++end;
    std::memcpy(m.base, m.full + start, end - start);
    m.base[end - start] = 0;
    // No extension: the default one. Without a default nothing is appended, because a name
    // ending in "." is a different file here.
    if (end == n && default_ext && *default_ext) {
        std::size_t e = std::min(std::strlen(default_ext), kMadeNameRoom - n - 2);
        m.full[n] = '.';
        std::memcpy(m.full + n + 1, default_ext, e);
        m.full[n + 1 + e] = 0;
    }
    upcase_text(m.full);
    upcase_text(m.base);
    return m;
}

// ---- EXEC ----

bool fh_regular(int h) {
    struct stat st {};
    const int fd = fd_of(h);
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool fh_is_file(const char* name) {
    struct stat st {};
    return name && ::stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

void exec_command_text(const char* text, std::size_t length) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < length && text[i] && words.size() < 19) {
        while (i < length && text[i] == ' ') ++i;
        std::size_t s = i;
        while (i < length && text[i] && text[i] != ' ') ++i;
        if (i > s) words.emplace_back(text + s, i - s);
    }
    if (words.empty()) return;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    fh_before_exec();
    ::execvp(argv[0], argv.data());
    // Only reached when the program could not be started.
}

// ---- Errors, directories and file status ----

int fh_os_error() { return g.last_error; }

int fh_error_number() {
    switch (g.last_error) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EWOULDBLOCK: return 32;
    case EEXIST: case ENOTEMPTY: return 80;
    case ENOSPC: case EDQUOT: case EFBIG: return 112;
    default: return 31;   // a failure of no other class
    }
}

void fh_clear_error() { g.last_error = 0; }

bool dir_change(const char* name) {
    if (!name || !*name) return failed(ENOENT), false;
    const std::string p = os_name(name, true);
    return ::chdir(p.c_str()) == 0 || (failed(errno), false);
}

bool dir_make(const char* name) {
    if (!name || !*name) return failed(ENOENT), false;
    const std::string p = os_name(name, true);
    // An existing entry of the same name in another case counts as existing (no twins).
    if (exists(p)) return failed(EEXIST), false;
    return ::mkdir(p.c_str(), 0777) == 0 || (failed(errno), false);
}

bool dir_remove(const char* name) {
    if (!name || !*name) return failed(ENOENT), false;
    const std::string p = os_name(name, true);
    // rmdir only: an empty directory goes, a file or a directory with entries stays.
    return ::rmdir(p.c_str()) == 0 || (failed(errno), false);
}

std::string dir_current() {
    std::vector<char> buf(4096);
    if (!::getcwd(buf.data(), buf.size())) {
        failed(errno);
        return std::string();
    }
    return buf.data();
}

bool file_status(const char* name, FileStatus* out) {
    if (!name || !out) return false;
    const std::string p = os_name(name, true);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return failed(errno), false;
    out->size = static_cast<double>(st.st_size);
    out->is_dir = S_ISDIR(st.st_mode);
    out->permissions = static_cast<unsigned>(st.st_mode) & 0777u;
    out->modified = WallTime{};
    const time_t t = st.st_mtime;
    struct tm tm {};
    if (::localtime_r(&t, &tm)) {
        out->modified.year = tm.tm_year + 1900;
        out->modified.month = tm.tm_mon + 1;
        out->modified.day = tm.tm_mday;
        out->modified.hour = tm.tm_hour;
        out->modified.minute = tm.tm_min;
        out->modified.second = tm.tm_sec;
        out->modified.weekday = tm.tm_wday;
    }
    return true;
}

bool file_set_owner_write(const char* name, bool writable) {
    if (!name) return false;
    const std::string p = os_name(name, true);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return failed(errno), false;
    mode_t m = st.st_mode & 07777;
    m = writable ? (m | S_IWUSR) : (m & ~static_cast<mode_t>(S_IWUSR));
    return ::chmod(p.c_str(), m) == 0 || (failed(errno), false);
}

int fh_open_count() {
    int n = 0;
    for (int fd : g.slots.fd) n += fd >= 0;
    return n;
}

}  // namespace vok
