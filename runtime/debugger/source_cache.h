// The source viewer's line cache: a window of at most 4,000 bytes over a source file with a
// table of the line starts in it, so that a source of any size is shown without being read
// whole.
//
// The window always begins at the start of a line whose number it knows. Asking for a line
// inside the window reads nothing; a line below it moves the window forward (it then
// begins at a line still wanted, or after its last whole line), a line above it moves the
// window back so that it ends where it began before; line 1 starts again at the file's
// start. A line longer than the whole window is one line all the same: the window shows its
// first bytes, and moving past it looks for its end further on in the file, so the line
// numbers always stay those of the compiler.
//
// Line ends are LF; the text of a line also ends at CR, 0x1A or 0x8D (line_text).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vok {

inline constexpr int kSourceWindowBytes = 4000;  // bytes the window holds
inline constexpr int kSourceWindowLines = 400;   // line starts indexed in one window
inline constexpr int kSourceLineText = 250;      // characters of a line the viewer shows
inline constexpr int kSourceTabWidth = 4;        // blanks a tab becomes

// How the cache reads its file (the file-handle table's read and seek).
struct SourceIo {
    std::uint32_t (*read)(int handle, std::uint32_t n, void* buffer);
    std::int64_t (*seek)(int handle, int whence, std::int64_t offset);
};

class LineCache {
public:
    // Starts over on a file of the given size (handle -1: no file; the cache then holds only
    // an end-of-file byte, one empty line).
    void open(const SourceIo& io, int handle, std::int64_t size);
    // Makes line n (1-based) part of the window; keep is a line the caller shows above it,
    // which the window keeps when it can. False when the file has no line n.
    bool load(std::uint32_t n, std::uint32_t keep = 0);
    // The raw bytes of line n up to its LF (without it); load(n) must have answered true.
    std::string_view raw_line(std::uint32_t n) const;
    // The last line number of the file: the whole file is walked (window by window).
    std::uint32_t last_line();

    std::uint32_t first_line() const { return first_line_; }
    int lines() const { return lines_; }
    bool at_end() const { return eof_; }

private:
    bool fill(std::int64_t offset, std::uint32_t line);   // window from a line start
    void index();
    bool forward();                                        // the window past its last line
    bool backward();                                       // the window before its first line
    std::int64_t skip_long_line(std::int64_t from);        // offset after the next LF
    std::int64_t read_at(std::int64_t offset, std::uint8_t* to, int n);

    SourceIo io_{};
    int handle_ = -1;
    std::int64_t size_ = 0;
    std::uint8_t bytes_[kSourceWindowBytes];
    int valid_ = 0;                                        // bytes of the window read
    std::int64_t offset_ = 0;                              // file offset of bytes_[0]
    std::uint16_t starts_[kSourceWindowLines + 1];         // starts_[lines_]: after the last
    int lines_ = 0;                                        // whole lines in the window
    std::uint32_t first_line_ = 1;
    bool eof_ = true;                                      // the window reaches the file end
    bool long_line_ = false;                               // one line fills the window
};

// The shown text of a line's bytes: each tab as 4 blanks (fewer at the 250 limit), ended at
// LF, CR, 0x1A or 0x8D, at most 250 characters.
std::string line_text(std::string_view raw);

}  // namespace vok
