// Text search in the source viewer's lines (see source_search.h).
#include "runtime/debugger/source_search.h"

namespace vok {

namespace {

// Bytes 0x80-0xA9 as the ignore-case comparison sees them: accented letters as their plain
// capitals, the few other signs unchanged.
constexpr unsigned char kFold[42] = {
    'C', 'U', 'E', 'A', 'A', 'A', 'A', 'C', 'E', 'E', 'E', 'I', 'I', 'I', 'A', 'A',
    'E', 'A', 'E', 'O', 'O', 'O', 'U', 'U', 'I', 'O', 'U', 0x9B, 0x9C, 'U', 0x9E, 'O',
    'A', 'I', 'O', 'U', 'N', 'N', 0xA6, 0xA7, 0xA8, 'O',
};

// The caller must keep p between 0 and the line's length less the text's, since nothing here
// checks the index. An empty text matches at once.
bool matches_at(std::string_view line, std::string_view text, int p, bool ignore_case) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(line[p + i]);
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (ignore_case ? kdb_search_fold(a) != kdb_search_fold(b) : a != b) return false;
    }
    return true;
}

}  // namespace

// Only a-z and the 42 table bytes change: 'b' gives 'B', and 0x87 is entry 7 of kFold, 'C'. Both
// sides of a comparison are folded.
unsigned char kdb_search_fold(unsigned char b) {
    if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 'a' + 'A');
    if (b >= 0x80 && b <= 0xA9) return kFold[b - 0x80];
    return b;
}

int kdb_find_forward(std::string_view line, std::string_view text, int from, bool ignore_case) {
    // Signed arithmetic makes this negative when the text is longer than the line, so the loop
    // does not run and the answer is -1.
    int last = static_cast<int>(line.size()) - static_cast<int>(text.size());
    for (int p = from < 0 ? 0 : from; p <= last; ++p)
        if (matches_at(line, text, p, ignore_case)) return p;
    return -1;
}

int kdb_find_backward(std::string_view line, std::string_view text, int end, bool ignore_case) {
    int last = static_cast<int>(line.size()) - static_cast<int>(text.size());
    // With end 5 and a text of 3 bytes the last start is 2, so the match covers columns 2 to 4.
    if (end - static_cast<int>(text.size()) < last) last = end - static_cast<int>(text.size());
    for (int p = last; p >= 0; --p)
        if (matches_at(line, text, p, ignore_case)) return p;
    return -1;
}

}  // namespace vok
