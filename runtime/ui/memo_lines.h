// Memo texts as lines: the wrap rule, the cached line engine behind MLCOUNT, MEMOLINE and
// MLPOS, and HARDCR.
//
// A memo text is bytes with these meanings:
//   CR (13) LF (10)     a hard return: the line ends there
//   0x8D (141) LF       a soft return, put in by word wrap: the line ends there
//   0x1A (26)           the end of the text (what follows is not looked at)
//   TAB (9)             tab-size columns
//   blank, hyphen       with word wrap, a line may break just after one
// The line feed after CR or 0x8D belongs to the line end; a CR or 0x8D without a line feed
// after it still ends the line and the next byte is kept (0x8D is also a letter of code
// page 860, and a byte that is not a line feed must not be lost).
//
// One rule decides where a full line breaks, for these functions and for the memo editor:
// a line holds bytes while its columns stay below the line length; when it is full and word
// wrap is on, it ends just after its last blank or hyphen, unless the byte that did not fit
// is itself a blank or hyphen; a line cut at the line length drops one blank that follows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vok {

inline constexpr std::uint8_t kMemoHardCr = 13;
inline constexpr std::uint8_t kMemoSoftCr = 0x8D;
inline constexpr std::uint8_t kMemoLf = 10;
inline constexpr std::uint8_t kMemoEof = 0x1A;
inline constexpr std::uint8_t kMemoTab = 9;

struct MemoLineRules {
    int length = 79;  // columns of a line (4-255)
    int tab = 4;      // columns of a TAB (below length)
    bool wrap = true;
};

// The arguments' rules as the functions read them: a line length below 4 counts as 4, a tab
// size at or above the line length becomes line length - 1.
MemoLineRules memo_rules(int length, int tab, bool wrap);

inline bool memo_break_byte(std::uint8_t c) { return c == ' ' || c == '-'; }
inline bool memo_line_end_byte(std::uint8_t c) { return c == kMemoHardCr || c == kMemoSoftCr; }

// The wrap rule for a line that ran full: `fit` bytes fitted, `last_break` is the offset just
// after the last blank or hyphen among them (0 for none) and `next` the byte that did not
// fit. Returns how many of the fitted bytes the line keeps.
inline std::size_t memo_wrap_cut(std::size_t fit, std::size_t last_break, std::uint8_t next, bool wrap) {
    if (wrap && last_break > 0 && !memo_break_byte(next)) return last_break;
    return fit;
}

// One line of a text, measured from `start`.
struct MemoLineSpan {
    std::size_t end = 0;   // just after the line's last byte (its line end not included)
    std::size_t next = 0;  // where the next line starts
    bool more = false;     // a further line follows
};
MemoLineSpan memo_measure_line(const std::uint8_t* t, std::size_t n, std::size_t start, const MemoLineRules& r);

// The text given to the functions ends at its first 0x1A.
std::size_t memo_text_length(const std::uint8_t* t, std::size_t n);

// The cached engine. Restart .F. continues from the line last reached when the request is
// at or after it and the text and rules are the ones of the call before; anything else
// rescans from the start.
// Number of lines (0 for the empty text).
std::size_t memo_line_count(const std::uint8_t* t, std::size_t n, const MemoLineRules& r, bool restart);
// Offset of the first byte of line `line` (from 1); false when the text has fewer lines.
bool memo_line_start(const std::uint8_t* t, std::size_t n, std::size_t line, const MemoLineRules& r,
                     bool restart, std::size_t& start);
// The line from `start` as it is shown: TABs as blanks, padded with blanks to the length.
std::string memo_line_text(const std::uint8_t* t, std::size_t n, std::size_t start, const MemoLineRules& r);
// Forgets the cache (the tests start from a known state with it).
void memo_line_cache_reset();

// HARDCR's copy: every soft return becomes a hard one; all other bytes stay.
void memo_hard_returns(std::uint8_t* t, std::size_t n);

}  // namespace vok
