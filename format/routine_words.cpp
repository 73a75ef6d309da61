// The matcher of a call's words against its routine's pattern (see routine_words.h).
//
// The pattern is read part by part (a letter, a bracket of letters, a group in parentheses,
// each with its count), and what is carried from part to part is the set of places in the
// call's words that the parts so far can have reached, one bit a place. A call holds at
// most kMaxCallWords words, so the set is one small bitset, and no spelling is ever tried
// twice.
#include "format/routine_words.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vok {

namespace {

constexpr std::size_t kMostWords = kMaxCallWords;
using Places = std::bitset<kMostWords + 1>;   // bit i: the words before place i are spelled
constexpr char kAnyWord = '.';        // a word of any kind (words_count_fits)

Places spell(const char* p, const char* end, std::string_view words, Places from);

// The places one part reaches from `from`: a letter or a bracket takes one word of its
// letters, a group whatever its inner pattern spells.
Places spell_part(const char* part, const char* part_end, std::string_view words, Places from) {
    if (*part == '(') return spell(part + 1, part_end, words, from);
    const char* first = *part == '[' ? part + 1 : part;
    Places to = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!from[i]) continue;
        if (words[i] == kAnyWord || std::find(first, part_end, words[i]) != part_end) to.set(i + 1);
    }
    return to;
}

Places spell(const char* p, const char* end, std::string_view words, Places from) {
    while (p < end && from.any()) {
        // One part, and where it ends.
        const char* part = p;
        const char* part_end;
        if (*p == '(') {
            int depth = 0;
            for (part_end = p; part_end < end; ++part_end) {
                if (*part_end == '(') ++depth;
                if (*part_end == ')' && --depth == 0) break;
            }
            p = part_end + 1;
        } else if (*p == '[') {
            part_end = std::find(p, end, ']');
            p = part_end + 1;
        } else {
            part_end = ++p;
        }
        // Its count.
        unsigned least = 1, most = 1;
        if (p < end && (*p == '*' || *p == '+' || *p == '?')) {
            least = *p == '+' ? 1 : 0;
            most = *p == '?' ? 1 : ~0u;
            ++p;
        } else if (p < end && *p == '{') {
            char* next;
            least = most = static_cast<unsigned>(std::strtoul(p + 1, &next, 10));
            if (*next == ',') most = static_cast<unsigned>(std::strtoul(next + 1, &next, 10));
            p = next + 1;
        }
        // Every number of repeats from least to most: a part that takes words moves at least
        // one place each time, so beyond the words there is nothing more to reach.
        Places reached = least == 0 ? from : Places{};
        Places at = from;
        for (unsigned n = 1; n <= most && at.any() && n <= least + kMostWords + 1; ++n) {
            at = spell_part(part, part_end, words, at);
            if (n >= least) reached |= at;
        }
        from = reached;
    }
    return from;
}

bool spells(const char* pattern, std::string_view words) {
    if (!pattern || words.size() > kMostWords) return false;
    const Places ends = spell(pattern, pattern + std::strlen(pattern), words, Places{1});
    return ends[words.size()];
}

}  // namespace

bool words_fit(const char* pattern, std::string_view letters) {
    // A letter outside the vocabulary (a word the check cannot name) fits no pattern.
    if (letters.find(kAnyWord) != std::string_view::npos) return false;
    return spells(pattern, letters);
}

bool words_count_fits(const char* pattern, std::size_t count) {
    return count <= kMostWords && spells(pattern, std::string(count, kAnyWord));
}

}  // namespace vok
