// The text comparison rules (see text_match.h).
#include "runtime/core/text_match.h"

#include <cstring>

#include "runtime/core/set_state.h"

namespace vok {

int compare_text_rule(bool exact, const std::uint8_t* t1, std::size_t l1, const std::uint8_t* t2,
                      std::size_t l2) {
    if (exact) {
        while (l1 > 0 && t1[l1 - 1] == ' ') --l1;
        while (l2 > 0 && t2[l2 - 1] == ' ') --l2;
        if (l1 != l2) return l1 < l2 ? -1 : 1;
        int c = l1 ? std::memcmp(t1, t2, l1) : 0;
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (l1 == 0) return 0;
    if (l2 >= l1) {
        int c = std::memcmp(t1, t2, l1);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    int c = l2 ? std::memcmp(t1, t2, l2) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return 1;
}

int compare_text_exact(const std::uint8_t* t1, std::size_t l1, const std::uint8_t* t2, std::size_t l2) {
    return compare_text_rule(set_state.on(SET_EXACT), t1, l1, t2, l2);
}

bool wildcard_match(const std::uint8_t* sk, std::size_t skl, const std::uint8_t* tx, std::size_t txl) {
    std::size_t j = 0, i = 0, r = 0;
    while (j < skl) {
        if (sk[j] == '*') {
            while (j < skl && sk[j] == '*') ++j;
            if (j == skl) return true;
            r = j - 1;
            while (i < txl && tx[i] != sk[j]) ++i;
            while (j < skl && i < txl && sk[j] != '*' && sk[j] == tx[i]) {
                ++i;
                ++j;
            }
            if (i == txl) {
                if (j == skl) return true;
                return j + 1 == skl && (sk[j] == '*' || sk[j] == '?');
            }
            // A mismatch, or the skeleton ran out before the text: try the part after the
            // star again from the current text position. Each retry has taken at least
            // one text byte, so the loop ends.
            if (j == skl || (sk[j] != '*' && sk[j] != '?')) j = r;
            continue;
        }
        if (i >= txl) return false;  // a literal or "?" needs a byte
        if (sk[j] != '?' && sk[j] != tx[i]) return false;
        ++i;
        ++j;
    }
    return i == txl;
}

bool wildcard_match_text(const char* skeleton, const char* name) {
    return wildcard_match(reinterpret_cast<const std::uint8_t*>(skeleton), std::strlen(skeleton),
                          reinterpret_cast<const std::uint8_t*>(name), std::strlen(name));
}

}  // namespace vok
