// The key sources of the console input queue (see key_input.h).
#include "platform/key_input.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/break_flag.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/key_script.h"

namespace vok {

namespace {

enum class Source { Unset, Script, Stream };

// A program that only polls (INKEY() in a loop) after the keys have run out would never
// end; after this many empty polls in a row it is taken to be waiting.
constexpr long kPollsAfterEnd = 1000000;

struct KeyInput {
    Source source = Source::Unset;
    // Script
    std::vector<ScriptItem> script;
    std::size_t next = 0;
    // Stream (terminal or standard input)
    int fd = 0;
    bool is_tty = false;
    bool at_end = false;
    KeyDecoder decoder;
    std::deque<KeyPair> queue;      // decoded keys not yet taken
    std::int64_t pending_since = 0; // when the decoder began holding an incomplete sequence
    long polls_after_end = 0;
    std::int64_t glance_read_at = 0; // when a glance last read the stream
};

KeyInput g_in;

void choose_source() {
    if (g_in.source != Source::Unset) return;
    const char* path = std::getenv("VOK_KEYS");
    if (path && *path) {
        // Opened only when it is a regular file: a FIFO would hold the start until something
        // writes to it, a device would never end.
        struct stat st {};
        const bool regular = ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
        std::ifstream f;
        if (regular) f.open(path, std::ios::binary);
        std::string error;
        if (!regular && ::stat(path, &st) == 0) {
            error = std::string("key script: not a regular file \"") + path + "\"";
        } else if (!f) {
            error = std::string("key script: cannot read \"") + path + "\"";
        } else {
            std::stringstream ss;
            ss << f.rdbuf();
            if (parse_key_script(ss.str(), g_in.script, error)) error.clear();
        }
        if (!error.empty()) {
            std::fprintf(stderr, "vokrun: %s\n", error.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
        g_in.source = Source::Script;
        g_in.next = 0;
        return;
    }
    g_in.source = Source::Stream;
    g_in.fd = 0;
    g_in.is_tty = ::isatty(0) == 1;
}

// Whether the input comes in lines: a pipe or file, or a terminal not in raw mode.
bool line_input() {
    if (!g_in.is_tty) return true;
    termios t{};
    return ::tcgetattr(g_in.fd, &t) == 0 && (t.c_lflag & ICANON) != 0;
}

// Reads what standard input has now (without blocking) into the decoder's queue.
void read_stream(int wait_ms) {
    if (g_in.at_end) return;
    pollfd p{g_in.fd, POLLIN, 0};
    const int r = ::poll(&p, 1, wait_ms);
    if (r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
        unsigned char buf[256];
        const ssize_t n = ::read(g_in.fd, buf, sizeof buf);
        if (n > 0) {
            g_in.decoder.set_lf_is_enter(line_input());
            std::vector<KeyPair> keys;
            g_in.decoder.feed(buf, static_cast<std::size_t>(n), keys);
            for (KeyPair k : keys) {
                // Ctrl-C typed in raw mode interrupts as the signal does, while SET CANCEL
                // is on.
                if (k.ascii == 3 && break_enabled()) {
                    break_flag_set();
                    continue;
                }
                g_in.queue.push_back(k);
            }
            if (g_in.decoder.pending()) {
                if (g_in.pending_since == 0) g_in.pending_since = clock_pacing_ms();
            } else {
                g_in.pending_since = 0;
            }
        } else if (n == 0 ? (!g_in.is_tty || (p.revents & POLLHUP)) : (errno != EINTR && errno != EAGAIN)) {
            // (A terminal in raw mode may read nothing without having ended.)
            g_in.at_end = true;
        }
    }
    // A sequence that stays incomplete for the escape time (or at the end) is finished.
    if (g_in.decoder.pending() &&
        (g_in.at_end || clock_pacing_ms() - g_in.pending_since >= kEscTimeoutMs)) {
        std::vector<KeyPair> keys;
        g_in.decoder.flush(keys);
        for (KeyPair k : keys) g_in.queue.push_back(k);
        g_in.pending_since = 0;
    }
}

// The script's snapshots before its next key are taken when the program looks for a key
// with an empty buffer.
void script_snaps() {
    while (g_in.next < g_in.script.size() && !g_in.script[g_in.next].snap.empty()) {
        con_present();
        con_snapshot(g_in.script[g_in.next].snap.c_str());
        ++g_in.next;
    }
}

}  // namespace

void key_input_open() { choose_source(); }

bool key_input_check(bool buffer_empty) {
    choose_source();
    bool ready;
    if (g_in.source == Source::Script) {
        if (!buffer_empty) return false;
        script_snaps();
        ready = g_in.next < g_in.script.size();
    } else {
        if (g_in.queue.empty()) read_stream(0);
        ready = !g_in.queue.empty();
    }
    if (!ready && buffer_empty && key_input_exhausted() && ++g_in.polls_after_end >= kPollsAfterEnd) {
        g_in.polls_after_end = 0;
        break_flag_set();
    }
    return ready;
}

bool key_input_take(KeyPair& out, bool buffer_empty) {
    if (!key_input_check(buffer_empty)) return false;
    if (g_in.source == Source::Script) {
        out = g_in.script[g_in.next++].key;
        return true;
    }
    out = g_in.queue.front();
    g_in.queue.pop_front();
    return true;
}

int key_glance_idle = 0;

bool key_input_glance_slow(KeyPair& out, bool buffer_empty) {
    choose_source();
    if (g_in.source == Source::Script) {
        if (!buffer_empty || g_in.next >= g_in.script.size() || !g_in.script[g_in.next].snap.empty()) return false;
        out = g_in.script[g_in.next].key;
        return true;
    }
    if (g_in.queue.empty() && !g_in.at_end) {
        const std::int64_t now = clock_pacing_ms();
        if (now - g_in.glance_read_at >= kGlanceReadMs) {
            g_in.glance_read_at = now;
            read_stream(0);
        }
    }
    if (g_in.queue.empty()) {
        key_glance_idle = key_input_exhausted() ? INT_MAX : kGlanceIdle;
        return false;
    }
    out = g_in.queue.front();
    return true;
}

bool key_input_exhausted() {
    choose_source();
    if (g_in.source == Source::Script) return g_in.next >= g_in.script.size();
    return g_in.at_end && g_in.queue.empty() && !g_in.decoder.pending();
}

void key_input_wait(int ms) {
    choose_source();
    if (break_flag_test()) return;
    if (key_input_exhausted()) {
        if (ms < 0) break_flag_set();
        else clock_sleep_ms(ms);
        return;
    }
    if (g_in.source == Source::Script) {
        // Keys are there but the buffer is not empty: the program is not waiting.
        if (ms > 0) clock_sleep_ms(ms);
        return;
    }
    if (!g_in.queue.empty()) return;
    con_present();
    // While a sequence is incomplete, wait no longer than the escape time.
    int wait = ms;
    if (g_in.decoder.pending() && (wait < 0 || wait > kEscTimeoutMs)) wait = kEscTimeoutMs;
    if (clock_is_virtual() && ms >= 0) {
        // The virtual clock advances by the time asked for; the real wait stays short.
        read_stream(wait > 0 ? 1 : 0);
        clock_sleep_ms(ms);
        return;
    }
    read_stream(wait);
}

void key_input_discard() {
    choose_source();
    if (g_in.source == Source::Script) return;
    read_stream(0);
    g_in.queue.clear();
}

bool key_input_use_script(const char* text, std::string* error) {
    std::string e;
    std::vector<ScriptItem> items;
    if (!parse_key_script(text, items, e)) {
        if (error) *error = e;
        return false;
    }
    g_in = KeyInput{};
    g_in.source = Source::Script;
    g_in.script = std::move(items);
    key_glance_idle = 0;
    return true;
}

void key_input_reset() {
    g_in = KeyInput{};
    key_glance_idle = 0;
}

}  // namespace vok
