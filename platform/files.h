// The file-handle table and the file primitives of both programs.
//
// Every file the system reads or writes goes through a table of 500 slots whose handle
// numbers are 1000-1499; the number -1 stands for "no file" and every primitive treats it
// as a file that is not open (nothing happens, the result is 0). The primitives search no
// paths: callers build the whole name first (make_file_name, the SET DEFAULT / SET PATH
// rules of the file functions).
//
// Names given by a program are read with "\" as "/". An existing file is looked up by its
// exact name first, then by a case-insensitive match of each part in its directory; a new
// file is created under the name as given (or under the existing match, so that no twin
// file differing only in case appears). Files are opened close-on-exec.
//
// Sharing: an open without 'S' is exclusive, one with 'S' shared; both are held as
// open-file-description locks so that another handle, in this process or another one,
// sees them. Byte-range locks (fh_lock) are open-file-description locks too, owned by the
// handle. A create ("c") of a file another handle holds fails without truncating it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace vok {

inline constexpr int kNoFile = -1;
inline constexpr std::size_t kTempNameRoom = 261;   // fh_temp's name buffer: 260 characters + NUL
inline constexpr std::size_t kPathElemRoom = 256;   // path_list_next's element: 255 + NUL
inline constexpr std::size_t kMadeNameRoom = 128;   // make_file_name's buffers

// The file layer's process settings, made once at start-up: a write past a file-size limit
// (ulimit -f) fails with EFBIG, which counts as a full disk, instead of ending the process
// by SIGXFSZ. A program started from here gets the signal's default back.
void fh_startup();
// The same default for the process itself, just before it replaces itself by another program.
void fh_before_exec();

// Opens a file: -> handle number, 0 when the file does not exist (and 'C' is not the first
// letter), -1 on any other failure (missing directory, sharing or access refusal, a
// directory). Mode letters in either case: a first 'C' creates (truncating an existing file)
// with read and write access; 'W' write access, 'R' read access, 'S' shared, 'P' a file
// created new is readable and writable by its owner only. Error 80
// "too many files" when all 500 slots are in use.
int fh_open(const char* name, const char* modes);
int fh_open_exact(const char* name, const char* modes);

// A handle number outside 1000-1499 (other than -1) raises error 2 "Invalid Internal Handle";
// a number of a slot that is not open fails like a closed file (0 bytes, -1, EBADF).
std::uint32_t fh_read(int h, std::uint32_t n, void* buffer);        // -> bytes read
std::uint32_t fh_write(int h, std::uint32_t n, const void* buffer); // -> bytes written
// The same at a file offset, leaving the handle's position where it was (a negative offset
// fails as a seek there would).
std::uint32_t fh_read_at(int h, std::int64_t offset, std::uint32_t n, void* buffer);
std::uint32_t fh_write_at(int h, std::int64_t offset, std::uint32_t n, const void* buffer);
// Small positioned reads of the handle (a record, an index page) may from now on be copies
// out of a read-only mapping of the file instead of system calls, with the same result:
// the mapping shows every byte any process has written, and a read it cannot vouch for (the
// file's end may lie inside it; the file was cut beneath the mapping) is left to the system.
// For the table, memo and index files, whose records and pages are read one at a time.
// `scatter`: reads that jump about the file (records met in index order) may be copies too,
// as far as memory the process already had resident at its peak allows; for a file no other
// program writes while it is open (an exclusive table).
void fh_map_reads(int h, bool scatter = false);
// whence 0 start, 1 current, 2 end (others count as 0) -> new position, -1 on failure.
std::int64_t fh_seek(int h, int whence, std::int64_t offset);
int fh_close(int h);                          // -> 0 or the system error code; slot freed
// mode 0 locks, 1 unlocks n bytes at the current position: -> 0, or -1 when refused.
// Another mode raises error 2 "Lock_File".
int fh_lock(int h, int mode, std::uint32_t n);
// Cuts an open file (opened for writing) to n bytes: -> 0, or the system error code. ZAP
// empties a table through it without giving up the handle and its sharing lock.
int fh_truncate(int h, std::int64_t n);

int fh_delete(const char* name);              // -> 0 or the system error code
// Work files of the system's own (never a program's file): a file named by
// fh_work_file_add is deleted by fh_delete_work_files, which the runtime calls on each way
// it ends, unless fh_work_file_drop let it go first (it was put in place, or deleted).
void fh_work_file_add(const char* name);
void fh_work_file_drop(const char* name);
void fh_delete_work_files();
int fh_rename(const char* from, const char* to);  // -> non-zero on success; never replaces
// Puts a finished file in the place of another in one step (the old one, found ignoring
// case, is replaced; none: the name as given): -> non-zero on success.
int fh_replace(const char* from, const char* to);
// Creates a new empty file "Vok..." in the temporary directory, opened with "c": -> the
// handle (-1 on failure); the name goes to name_out (kTempNameRoom bytes).
int fh_temp(char* name_out);

double disk_free(const char* root);           // free bytes, 0 when unknown
// The value of an environment variable, or "" (cut to room - 1 characters).
void env_copy(const char* variable, char* out, std::size_t room);
// The next element of a ';'-separated list, up to 255 characters, trailing blanks and "\"
// or "/" dropped (a lone "/" stays); -> the position behind the ';' (or the end).
const char* path_list_next(const char* position, char* out);

// Wildcard search ("*" and "?", case-insensitive) for module names. The pattern is copied
// into buffer (a pattern longer than room: no match); its directory part stays; each match
// (regular files only, in byte order of their upper-cased names) is written in place of the
// file part when it fits. -> the file part, or nullptr when there is no further match.
char* mod_find_first(const char* pattern, char* buffer, std::size_t room);
char* mod_find_next();

// The file-name rule of tables, indexes, ".mem" and other named files: the text (length
// cut to 67) becomes the full name, and a '.' and default_ext are appended when the base
// name (after the last '\', '/' or ':', up to its first '.') has no '.'; full and base name
// are upper-cased with the language's case rules.
struct MadeName {
    char full[kMadeNameRoom];
    char base[kMadeNameRoom];
};
MadeName make_file_name(const char* text, std::size_t length, const char* default_ext);

// The name a program gave, as the operating system sees it ("\" read as "/"); when
// must_exist, the existing file is found case-insensitively. -> false when it does not fit
// (or, with must_exist, when no such file exists).
bool fh_os_name(const char* name, char* out, std::size_t room, bool must_exist);

// True when an open handle is a regular file: a FIFO, a device or a socket is not (a read
// of one may never end or never answer). Readers of data files (a memory-variable file, an
// import file, a keystroke macro) refuse what is not one, as USE refuses such a table.
bool fh_regular(int h);
// True when the name, exactly as given (no case folding, no "\" rule), is a regular file
// or a symbolic link to one.
bool fh_is_file(const char* name);

// EXEC: splits the text at blanks into at most 19 words and replaces the process by the
// program the first word names (searched along PATH), with all words as its arguments.
// Returns only when the program cannot be started. The caller closes the console before
// and opens it again after a return (rtn_CMD_EXEC).
void exec_command_text(const char* text, std::size_t length);

// The system error number (errno) of the file layer's last failure, and the same as the
// number a program tests with FERROR: 2 not found, 3 bad path, 4 too many open files,
// 5 access refused, 6 bad handle, 8 no memory, 32 held by another handle, 80 already
// exists, 112 disk full, 31 any other failure; 0 when there was none since the last clear.
int fh_os_error();
int fh_error_number();
void fh_clear_error();

// Directories, by a program's name ("\" read as "/", existing parts found ignoring case).
bool dir_change(const char* name);   // the current directory
bool dir_make(const char* name);     // false when anything of that name exists
bool dir_remove(const char* name);   // an empty directory only, never a file
std::string dir_current();           // the current directory's path, "" when unknown

// What the file status call reports about a file or directory.
struct FileStatus {
    double size = 0;
    bool is_dir = false;
    unsigned permissions = 0;   // the nine rwx bits (owner read 0x100 ... other execute 0x01)
    WallTime modified{};        // last write, local time (milliseconds 0)
};
bool file_status(const char* name, FileStatus* out);
// Sets or clears the owner's write permission, the other bits kept.
bool file_set_owner_write(const char* name, bool writable);

// The entries of a directory that a wildcard pattern ("*", "?", case-insensitive; "*.*" all)
// matches in its file part, "." and ".." left out, in byte order of their upper-cased names;
// regular files only, or directories too.
struct DirEntry {
    std::string name;   // without the directory part
    FileStatus status;
};
std::vector<DirEntry> dir_search(const char* pattern, bool files_only);

// The number of open handles (tests, diagnostics).
int fh_open_count();

}  // namespace vok
