// Text search in the source viewer's lines: byte comparison, or ignoring case by folding a-z
// and the accented letters 0x80-0xA9 of the code page to plain capitals.
#pragma once
#include <string_view>

namespace vok {

// The byte the ignore-case comparison uses for b.
unsigned char kdb_search_fold(unsigned char b);
// The first position from `from` on (at most the line's length less the text's) where the
// text stands in the line; -1 when none.
int kdb_find_forward(std::string_view line, std::string_view text, int from, bool ignore_case);
// The last position whose occurrence ends at or before column `end`; -1 when none.
int kdb_find_backward(std::string_view line, std::string_view text, int end, bool ignore_case);

}  // namespace vok
