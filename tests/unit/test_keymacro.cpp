// Keystroke macros: the file written while recording, replaying it through the keyboard
// layer, speeds, appending, refusals, mismatches and damaged files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/break_flag.h"
#include "platform/bytes_le.h"
#include "platform/clock.h"
#include "platform/key_codes.h"
#include "platform/key_input.h"
#include "runtime/core/closing.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/routines.h"
#include "runtime/ui/keymacro.h"
#include "support/error_trap.h"
#include "support/lib_calls.h"

namespace vok {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes rec_k(std::uint8_t ascii, std::uint8_t scan) { return {'K', ascii, scan, 0, 0, 0}; }
Bytes rec_c(std::uint8_t answer, std::uint32_t count) {
    Bytes b = {'C', answer, 0, 0, 0, 0};
    wr32(b.data() + 2, count);
    return b;
}
Bytes macro_file(std::uint32_t header_count, const std::vector<Bytes>& records) {
    Bytes b = {kKeyMacroSignature, 0, 0, 0, 0};
    wr32(b.data() + 1, header_count);
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
}
Bytes macro_file(const std::vector<Bytes>& records) {
    return macro_file(static_cast<std::uint32_t>(records.size()), records);
}

std::string hex(const Bytes& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i) s += (i - 5) % 6 == 0 || i == 5 ? " | " : " ";
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

class KeyMacro : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VOK_CLOCK", "virtual", 1);
        clock_init();
        fmbuf_create(1000000);
        kbd_reset();
        key_input_use_script("", nullptr);
        break_flag_clear();
        path = "/tmp/issue26-keymacro-" + std::to_string(getpid()) + ".mac";
        std::remove(path.c_str());
    }
    void TearDown() override {
        keymacro_close();
        kbd_reset();
        key_input_reset();
        break_flag_clear();
        fmbuf_close();
        std::remove(path.c_str());
    }
    void write(const Bytes& b) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    Bytes read() const {
        std::ifstream f(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
    // What a program of this shape sees: a waiting read, polls, the keys taken, and
    // empty polls after the keys have run out.
    static std::string scripted_session() {
        std::string seen;
        kbd_wait_key();
        seen += static_cast<char>(kbd_last_key().ascii);
        while (!kbd_key_ready()) {
        }
        std::uint8_t a, s;
        while (kbd_take_key(&a, &s)) seen += static_cast<char>(a);
        for (int i = 0; i < 5; ++i) seen += kbd_key_ready() ? '+' : '.';
        return seen;
    }
    std::string path;
    test::ErrorTrap trap;
};

TEST_F(KeyMacro, RecordingWritesEveryReadAndPollByteForByte) {
    ASSERT_TRUE(key_input_use_script("a{Enter}", nullptr));
    ASSERT_TRUE(keymacro_record_start(path.c_str(), false));
    EXPECT_EQ(keyboard.keymacro_mode, 'M');
    EXPECT_EQ(read(), macro_file(0, {}));  // the header counts nothing until the end
    EXPECT_EQ(scripted_session(), "a\r.....");
    keymacro_record_stop();
    EXPECT_EQ(keyboard.keymacro_mode, 'N');
    EXPECT_EQ(key_source_hooks.key_read, nullptr);
    // The waiting read polls (a key), reads 'a', polls once more (the script offers its
    // next key only to an empty buffer); the next poll finds Enter; the empty polls
    // after that are one record.
    const Bytes golden = macro_file({rec_c(1, 1), rec_k('a', 0x1E), rec_c(0, 1), rec_c(1, 1), rec_k(13, 0x1C),
                                     rec_c(0, 8)});
    EXPECT_EQ(hex(read()), hex(golden));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // every key typed is in it
}

TEST_F(KeyMacro, ReplayAnswersAsTheRecordedRunAndThenGivesTheConsoleBack) {
    ASSERT_TRUE(key_input_use_script("a{Enter}", nullptr));
    ASSERT_TRUE(keymacro_record_start(path.c_str(), false));
    const std::string recorded = scripted_session();
    keymacro_record_stop();

    ASSERT_TRUE(key_input_use_script("z", nullptr));  // the console's keys, after the file
    ASSERT_TRUE(keymacro_replay_start(path.c_str(), 1));
    EXPECT_EQ(keyboard.keymacro_mode, 'R');
    EXPECT_EQ(scripted_session(), recorded);
    // The session asked as many questions as the recorded one, each record answering its
    // count: the next poll meets the end of the file, which answers "no key" and gives the
    // keyboard back silently.
    EXPECT_EQ(keyboard.keymacro_mode, 'R');
    EXPECT_FALSE(kbd_key_ready());
    EXPECT_EQ(keyboard.keymacro_mode, 'N');
    EXPECT_FALSE(keymacro_replaying());
    kbd_wait_key();
    EXPECT_EQ(kbd_last_key().ascii, 'z');
}

TEST_F(KeyMacro, ReplayNeverWaitsOnTheConsole) {
    // A waiting read that meets the end of the file goes back to the console; until then
    // the file alone answers, even with no script key at all.
    write(macro_file({rec_c(0, 1), rec_k('q', 0x10)}));
    ASSERT_TRUE(keymacro_replay_start(path.c_str(), 1));
    const std::int64_t t0 = clock_monotonic_ms();
    kbd_wait_key();
    EXPECT_EQ(kbd_last_key(), (KeyPair{'q', 0x10}));
    kbd_idle(-1);  // a pause for a key passes no time while replaying
    EXPECT_LT(clock_monotonic_ms() - t0, 50);
}

TEST_F(KeyMacro, SpeedShortensIdleWaits) {
    struct Case {
        int speed;
        int polls;  // polls answering "no key" before the key
    } cases[] = {{1, 1000}, {0, 1000}, {100, 10}, {255, 4}};
    std::int64_t time_at_1 = 0;
    for (const Case& c : cases) {
        write(macro_file({rec_c(0, 1000), rec_c(1, 1), rec_k('x', 0x2D)}));
        ASSERT_TRUE(keymacro_replay_start(path.c_str(), c.speed));
        const std::int64_t t0 = clock_monotonic_ms();
        int polls = 0;
        while (!kbd_key_ready()) {
            kbd_idle(5);
            ++polls;
        }
        const std::int64_t took = clock_monotonic_ms() - t0;
        EXPECT_EQ(polls, c.polls) << c.speed;
        std::uint8_t a = 0, s = 0;
        EXPECT_TRUE(kbd_take_key(&a, &s));
        EXPECT_EQ(a, 'x');
        if (c.speed == 1) time_at_1 = took;
        if (c.speed == 100) {
            EXPECT_LT(took * 50, time_at_1) << took << " against " << time_at_1;
        }
        keymacro_close();
    }
}

TEST_F(KeyMacro, AppendingFollowsTheLastWholeRecord) {
    std::vector<Bytes> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(rec_k(static_cast<std::uint8_t>('a' + i), 0));
    struct Case {
        const char* what;
        std::uint32_t header_count;
        Bytes tail;  // bytes after the ten records
    } cases[] = {
        {"a closed file", 10, {}},
        {"cut before its header was rewritten", 0, {}},
        {"cut inside a record", 0, {'K', 'z', 0}},
        {"a header counting more than is there", 99, {}},
    };
    for (const Case& c : cases) {
        Bytes file = macro_file(c.header_count, ten);
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        write(file);
        ASSERT_TRUE(keymacro_record_start(path.c_str(), true)) << c.what;
        EXPECT_EQ(keymacro_record_count(), 10u) << c.what;
        const KeyPair k{'!', 2};
        key_source_hooks.key_read(&k);  // as KEYBOARD passes its keys
        keymacro_record_stop();
        std::vector<Bytes> all = ten;
        all.push_back(rec_k('!', 2));
        EXPECT_EQ(hex(read()), hex(macro_file(all))) << c.what;
    }
    // Without the append flag the file starts again.
    ASSERT_TRUE(keymacro_record_start(path.c_str(), false));
    keymacro_record_stop();
    EXPECT_EQ(read(), macro_file({}));
}

TEST_F(KeyMacro, FilesThatCannotBeUsedAreRefused) {
    struct Case {
        const char* what;
        bool exists;
        Bytes bytes;
    } cases[] = {
        {"missing", false, {}},
        {"empty", true, {}},
        {"another signature", true, {0x91, 0, 0, 0, 0}},
        {"a text file", true, {'h', 'e', 'l', 'l', 'o', '\n'}},
    };
    for (const Case& c : cases) {
        std::remove(path.c_str());
        if (c.exists) write(c.bytes);
        EXPECT_FALSE(keymacro_replay_start(path.c_str(), 1)) << c.what;
        EXPECT_EQ(keyboard.keymacro_mode, 'N') << c.what;
        if (c.exists) {
            EXPECT_FALSE(keymacro_record_start(path.c_str(), true)) << c.what;
            EXPECT_EQ(read(), c.bytes) << c.what << ": left as it was";
        } else {
            // Appending to a file that is not there creates it.
            EXPECT_TRUE(keymacro_record_start(path.c_str(), true)) << c.what;
            keymacro_record_stop();
        }
    }
    EXPECT_FALSE(keymacro_record_start("/tmp/issue26-no-such-dir/x.mac", false));
    // A refused start has stopped what ran before it.
    write(macro_file({rec_c(0, 4)}));
    ASSERT_TRUE(keymacro_replay_start(path.c_str(), 1));
    EXPECT_FALSE(keymacro_replay_start("/tmp/issue26-no-such-dir/x.mac", 1));
    EXPECT_EQ(keyboard.keymacro_mode, 'N');
}

TEST_F(KeyMacro, AskingDifferentlyFromTheRecordedRunIsAMismatch) {
    enum Ask { POLL, READ };
    struct Case {
        std::vector<Bytes> records;
        std::vector<Ask> asks;  // the last one raises
        const char* text;
    } cases[] = {
        // A key read while the recorded run still polled.
        {{rec_c(0, 5), rec_k('a', 0)}, {POLL, READ}, "AUTOREAD: action mismatch"},
        // A key read where a poll was recorded.
        {{rec_c(1, 1), rec_c(0, 1)}, {POLL, READ}, "AUTOREAD: action mismatch"},
        {{rec_c(1, 1)}, {READ}, "AUTOREAD: action mismatch"},
        // A status record, which nothing here writes.
        {{{'S', 0, 0, 0, 0, 0}}, {POLL}, "AUTOCHECK: action mismatch"},
        {{{'S', 0, 0, 0, 0, 0}}, {READ}, "AUTOREAD: action mismatch"},
        {{{'Z', 0, 0, 0, 0, 0}}, {POLL}, "AUTOCHECK: action mismatch"},
    };
    for (const Case& c : cases) {
        write(macro_file(c.records));
        ASSERT_TRUE(keymacro_replay_start(path.c_str(), 1));
        for (std::size_t i = 0; i + 1 < c.asks.size(); ++i) {
            if (c.asks[i] == POLL) kbd_source(1);
            else kbd_source(0);
        }
        auto e = test::catch_vok_error([&] { kbd_source(c.asks.back() == POLL ? 1 : 0); });
        ASSERT_TRUE(e.has_value()) << c.text;
        EXPECT_EQ(e->code, 2);
        EXPECT_EQ(e->operand, c.text);
        EXPECT_EQ(keyboard.keymacro_mode, 'N');  // the keyboard is the console's again
    }
    // A key read after the last of the recorded empty polls is no mismatch.
    write(macro_file({rec_c(0, 2), rec_k('a', 0x1E)}));
    ASSERT_TRUE(keymacro_replay_start(path.c_str(), 1));
    EXPECT_EQ(kbd_source(1), 0);
    EXPECT_EQ(kbd_source(1), 0);
    EXPECT_EQ(kbd_source(0), 1);
    EXPECT_EQ(kbd_current_key().ascii, 'a');
}

TEST_F(KeyMacro, KeyboardAndClearWhileReplaying) {
    write(macro_file({rec_c(1, 1), rec_k('a', 0x1E), rec_c(0, 3), rec_c(1, 1), rec_k('c', 0x2E)}));
    ASSERT_TRUE(keymacro_replay_start(path.c_str(), 1));
    ASSERT_TRUE(kbd_key_ready());  // 'a' waits in the buffer after one of the three empty polls
    // CLEAR TYPEAHEAD empties the buffer and reads nothing from the file: what the recorded
    // run's clear dropped at the console was never recorded, so the file's next records
    // are the run's next questions.
    kbd_clear();
    EXPECT_EQ(keyboard.typeahead.count, 0);
    int polls = 0;
    while (!kbd_key_ready()) ++polls;
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(kbd_next_key().ascii, 'c');
    EXPECT_FALSE(keymacro_replaying());  // the pump's next poll met the end of the file
}

TEST_F(KeyMacro, BuiltInsArgumentsAndResults) {
    test::LibCalls lc;
    EXPECT_VOK_ERROR(lc.call(rtn_AUTOREC, {lc.logical(true)}), 5);
    EXPECT_VOK_ERROR(lc.call(rtn_AUTORUN, {lc.logical(true)}), 5);
    EXPECT_TRUE(lc.call(rtn_AUTOREC, {lc.logical(false)}).log);
    EXPECT_FALSE(lc.call(rtn_AUTORUN, {lc.logical(false)}).log);
    EXPECT_FALSE(lc.call_plain(rtn_AUTOCLOSE, {}).log);

    EXPECT_TRUE(lc.call(rtn_AUTOREC, {lc.logical(true), lc.text(path)}).log);
    EXPECT_EQ(keyboard.keymacro_mode, 'M');
    EXPECT_FALSE(lc.call_plain(rtn_AUTOCLOSE, {}).log);
    EXPECT_EQ(keyboard.keymacro_mode, 'N');
    EXPECT_TRUE(lc.call(rtn_AUTORUN, {lc.logical(true), lc.text(path), lc.num(300)}).log);  // 300 as a byte: 44
    EXPECT_EQ(keyboard.keymacro_mode, 'R');
    // Recording stops a replay: one macro file at a time.
    EXPECT_TRUE(lc.call(rtn_AUTOREC, {lc.logical(true), lc.text(path), lc.logical(true)}).log);
    EXPECT_FALSE(keymacro_replaying());
    EXPECT_FALSE(lc.call(rtn_AUTORUN, {lc.logical(false)}).log);
    EXPECT_FALSE(keymacro_recording());
    // The name is cut to 63 characters.
    const std::string long_name = "/tmp/issue26-" + std::string(80, 'n');
    const std::string cut = long_name.substr(0, 63);
    std::remove(cut.c_str());
    EXPECT_TRUE(lc.call(rtn_AUTOREC, {lc.logical(true), lc.text(long_name)}).log);
    lc.call_plain(rtn_AUTOCLOSE, {});
    EXPECT_EQ(access(cut.c_str(), F_OK), 0);
    std::remove(cut.c_str());
}

TEST_F(KeyMacro, DamagedFilesEndTheReplayOrRaiseAMismatch) {
    // Whatever the bytes, a replay ends (the end of the file, or error 2), never loops or
    // reads beyond what it was given.
    const Bytes base = macro_file({rec_c(0, 3), rec_c(1, 1), rec_k('a', 0x1E), rec_c(0, 1), rec_c(1, 1),
                                   rec_k(13, 0x1C), rec_c(0, 2)});
    std::mt19937 rng(26);
    for (int round = 0; round < 300; ++round) {
        Bytes b = base;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < changes; ++i) b[1 + rng() % (b.size() - 1)] = static_cast<std::uint8_t>(rng());
        if (round % 5 == 0) b.resize(1 + rng() % (b.size() - 1));  // cut anywhere
        write(b);
        ASSERT_TRUE(keymacro_replay_start(path.c_str(), 1 + static_cast<int>(rng() % 3)));
        int steps = 0;
        auto e = test::catch_vok_error([&] {
            while (keymacro_replaying() && steps < 100000) {
                ++steps;
                if (!kbd_key_ready()) continue;
                std::uint8_t a, s;
                kbd_take_key(&a, &s);
            }
        });
        if (e) {
            EXPECT_EQ(e->code, 2) << round;
        }
        // A 'C' count near 2^32 is a long idle wait, not a fault: only those may run long.
        if (!e && keymacro_replaying()) {
            EXPECT_EQ(steps, 100000);
        }
        keymacro_close();
        kbd_clear();
    }
}

TEST_F(KeyMacro, ATruncatedLastRecordEndsTheReplay) {
    Bytes b = macro_file({rec_c(1, 1), rec_k('a', 0x1E)});
    b.insert(b.end(), {'K', 'b', 0x30});
    write(b);
    ASSERT_TRUE(keymacro_replay_start(path.c_str(), 1));
    EXPECT_EQ(kbd_source(1), 1);
    EXPECT_EQ(kbd_source(0), 1);
    EXPECT_EQ(kbd_source(1), 0);
    EXPECT_EQ(keyboard.keymacro_mode, 'N');
}

TEST_F(KeyMacro, TheEndOfTheRunClosesARecording) {
    // QUIT, the normal end and the error path all run the closing sequence.
    test::LibCalls lc;  // the value stack the closing routines run on
    ASSERT_TRUE(keymacro_record_start(path.c_str(), false));
    const KeyPair k{'q', 0x10};
    key_source_hooks.key_read(&k);
    bool ready = false;
    key_source_hooks.key_ready(&ready);
    quit_shutdown();
    EXPECT_FALSE(keymacro_recording());
    EXPECT_EQ(keyboard.keymacro_mode, 'N');
    EXPECT_EQ(hex(read()), hex(macro_file({rec_k('q', 0x10), rec_c(0, 1)})));
}

}  // namespace
}  // namespace vok
