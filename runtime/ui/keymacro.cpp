// Keystroke macros: AUTOREC records the keys a program reads into a macro file, AUTORUN
// replays one in place of the keyboard, AUTOCLOSE stops both; through the keyboard hooks.
#include "runtime/ui/keymacro.h"

#include <cstring>
#include <string>

#include "platform/bytes_le.h"
#include "platform/code_placement.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"

namespace vok {

namespace {

// The most empty polls one 'C' record counts: a day of polls 5 ms apart. A longer idle
// wait is recorded as several records (replayed alike); a record that counts more is no
// record of a run, and its replay is refused instead of waiting for weeks.
constexpr std::uint32_t kIdlePollsMax = 17'280'000;

struct MacroRecord {
    std::uint8_t kind = 0;   // 'K', 'C', 'S'; 0 none
    std::uint8_t b1 = 0;     // 'K' the ASCII byte; 'C' the answer
    std::uint8_t b2 = 0;     // 'K' the scan byte
    std::uint32_t count = 0; // 'C' the repeat count (replay: what remains of it)
};

struct KeyMacroState {
    int handle = kNoFile;
    bool recording = false;
    bool replaying = false;
    MacroRecord pending;   // recording: the record not yet written
    MacroRecord current;   // replay: the record last read
    bool reuse = false;    // replay: a poll kept the current 'K' for the next read
    int speed = 1;
    std::uint32_t count = 0;  // records written
    std::string name;
};
KeyMacroState g;

std::string cut_name(const char* name) {
    std::string s = name ? name : "";
    if (s.size() > static_cast<std::size_t>(kKeyMacroNameMax)) s.resize(kKeyMacroNameMax);
    return s;
}

void encode(const MacroRecord& r, std::uint8_t out[kKeyMacroRecord]) {
    std::memset(out, 0, kKeyMacroRecord);
    out[0] = r.kind;
    out[1] = r.b1;
    if (r.kind == 'K') out[2] = r.b2;
    else wr32(out + 2, r.count);
}

MacroRecord decode(const std::uint8_t in[kKeyMacroRecord]) {
    MacroRecord r;
    r.kind = in[0];
    r.b1 = in[1];
    r.b2 = in[2];
    r.count = rd32(in + 2);
    return r;
}

void install(std::uint8_t mode, std::uint16_t (*read)(const KeyPair*), bool (*ready)(const bool*)) {
    key_source_hooks = {};
    key_source_hooks.key_read = read;
    key_source_hooks.key_ready = ready;
    keyboard.keymacro_mode = mode;
}

void uninstall() {
    key_source_hooks = {};
    keyboard.keymacro_mode = 'N';
}

// --- recording ----------------------------------------------------------------------------

// Writes the pending record; a record that cannot be written whole stops the recording.
void flush_pending() {
    if (g.pending.kind == 0) return;
    std::uint8_t bytes[kKeyMacroRecord];
    encode(g.pending, bytes);
    g.pending = {};
    if (fh_write(g.handle, kKeyMacroRecord, bytes) != kKeyMacroRecord) {
        keymacro_record_stop();
        return;
    }
    ++g.count;
}

void start_record(const MacroRecord& r) {
    flush_pending();
    if (g.recording) g.pending = r;
}

std::uint16_t record_key_read(const KeyPair* k) {
    if (!k) return 0;
    MacroRecord r;
    r.kind = 'K';
    r.b1 = k->ascii;
    r.b2 = k->scan;
    start_record(r);
    return k->word();
}

bool record_key_ready(const bool* answer) {
    const bool a = answer && *answer;
    // Polls that found no key in a row are one record.
    if (!a && g.pending.kind == 'C' && g.pending.b1 == 0 && g.pending.count < kIdlePollsMax) {
        ++g.pending.count;
        return a;
    }
    MacroRecord r;
    r.kind = 'C';
    r.b1 = a ? 1 : 0;
    r.count = 1;
    start_record(r);
    return a;
}

// Where new records of an existing file go: after its last whole record. The header's
// count is not trusted for this: a recording cut short (a crash) leaves records that the
// header does not count, and a length cut inside a record leaves a part that is no record.
bool open_for_append(const std::string& name) {
    const int h = fh_open(name.c_str(), "RW");
    if (h <= 0) return false;
    std::uint8_t header[kKeyMacroHeader];
    const std::int64_t length = fh_seek(h, 2, 0);
    if (length < kKeyMacroHeader || fh_seek(h, 0, 0) != 0 || fh_read(h, kKeyMacroHeader, header) != kKeyMacroHeader ||
        header[0] != kKeyMacroSignature) {
        fh_close(h);
        g.handle = kNoFile;
        return true;  // opened but refused: no create either
    }
    const std::int64_t whole = (length - kKeyMacroHeader) / kKeyMacroRecord;
    g.count = whole > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(whole);
    if (fh_seek(h, 0, kKeyMacroHeader + static_cast<std::int64_t>(kKeyMacroRecord) * g.count) < 0) {
        fh_close(h);
        g.handle = kNoFile;
        return true;
    }
    g.handle = h;
    return true;
}

bool create_file(const std::string& name) {
    // The file holds every key typed, passwords among them: its owner only may read it.
    const int h = fh_open(name.c_str(), "CP");
    if (h <= 0) return false;
    std::uint8_t header[kKeyMacroHeader] = {kKeyMacroSignature, 0, 0, 0, 0};
    if (fh_write(h, kKeyMacroHeader, header) != kKeyMacroHeader) {
        fh_close(h);
        return false;
    }
    g.handle = h;
    g.count = 0;
    return true;
}

// --- replay -------------------------------------------------------------------------------

[[noreturn]] void mismatch(const char* text) {
    keymacro_replay_stop();
    rt_error_text(ERR_INTERNAL, text);
}

// The next record, or the one a poll kept; false at the end of the file (a record cut
// short counts as the end).
bool next_record(MacroRecord& out) {
    if (g.reuse) {
        g.reuse = false;
        out = g.current;
        return true;
    }
    std::uint8_t bytes[kKeyMacroRecord];
    if (fh_read(g.handle, kKeyMacroRecord, bytes) != kKeyMacroRecord) return false;
    out = decode(bytes);
    return true;
}

bool idle_poll_left() { return g.current.kind == 'C' && g.current.b1 == 0 && g.current.count > 0; }

// A poll takes up to `speed` of the recorded empty polls.
void take_idle_polls() {
    const std::uint32_t take = g.current.count < static_cast<std::uint32_t>(g.speed) ? g.current.count
                                                                                   : static_cast<std::uint32_t>(g.speed);
    g.current.count -= take;
}

// Each poll stands for recorded polls: the one that reads a 'C' record is the first of its
// count, so that a record of count c answers c polls (at speed 1) and the run after it
// asks the keyboard exactly as the recorded one did.
bool replay_key_ready(const bool*) {
    if (idle_poll_left()) {
        take_idle_polls();
        return false;
    }
    MacroRecord r;
    if (!next_record(r)) {
        keymacro_replay_stop();
        return false;
    }
    g.current = r;
    if (r.kind == 'C') {
        if (r.count > kIdlePollsMax) mismatch("AUTOCHECK: action mismatch");
        take_idle_polls();
        return r.b1 != 0;
    }
    if (r.kind == 'K') {
        g.reuse = true;
        return true;
    }
    mismatch("AUTOCHECK: action mismatch");
}

std::uint16_t replay_key_read(const KeyPair*) {
    // The program reads a key while the recorded run was still polling.
    if (idle_poll_left()) mismatch("AUTOREAD: action mismatch");
    MacroRecord r;
    if (!next_record(r)) {
        keymacro_replay_stop();
        return 0;
    }
    if (r.kind != 'K') mismatch("AUTOREAD: action mismatch");
    g.current = r;
    return KeyPair{r.b1, r.b2}.word();
}

}  // namespace

bool keymacro_recording() { return g.recording; }
bool keymacro_replaying() { return g.replaying; }
std::uint32_t keymacro_record_count() { return g.count + (g.pending.kind ? 1 : 0); }

bool keymacro_record_start(const char* name, bool append) {
    keymacro_record_stop();
    keymacro_replay_stop();
    const std::string file = cut_name(name);
    g.handle = kNoFile;
    g.count = 0;
    if (!(append && open_for_append(file)) && !create_file(file)) return false;
    if (g.handle == kNoFile) return false;
    g.name = file;
    g.pending = {};
    g.recording = true;
    install('M', record_key_read, record_key_ready);
    return true;
}

VOK_SELDOM void keymacro_record_stop() {
    if (!g.recording) return;
    flush_pending();
    if (!g.recording) return;  // the pending record could not be written: stopped there
    g.recording = false;
    uninstall();
    std::uint8_t header[kKeyMacroHeader] = {kKeyMacroSignature};
    wr32(header + 1, g.count);
    const bool ok = fh_seek(g.handle, 0, 0) == 0 && fh_write(g.handle, kKeyMacroHeader, header) == kKeyMacroHeader;
    fh_close(g.handle);
    g.handle = kNoFile;
    if (!ok) rt_error_text(ERR_WRITE, g.name.c_str());
}

bool keymacro_replay_start(const char* name, int speed) {
    keymacro_replay_stop();
    keymacro_record_stop();
    const std::string file = cut_name(name);
    const int h = fh_open(file.c_str(), "RS");
    if (h <= 0) return false;
    std::uint8_t signature = 0;
    // A FIFO or a device is no macro file: its read may never answer.
    if (!fh_regular(h) || fh_read(h, 1, &signature) != 1 || signature != kKeyMacroSignature || fh_seek(h, 0, kKeyMacroHeader) < 0) {
        fh_close(h);
        return false;
    }
    g.handle = h;
    g.name = file;
    g.current = {};
    g.reuse = false;
    g.speed = speed < 1 ? 1 : speed;
    g.replaying = true;
    install('R', replay_key_read, replay_key_ready);
    return true;
}

void keymacro_replay_stop() {
    if (!g.replaying) return;
    g.replaying = false;
    g.current = {};
    g.reuse = false;
    uninstall();
    fh_close(g.handle);
    g.handle = kNoFile;
}

void keymacro_close() {
    keymacro_record_stop();
    keymacro_replay_stop();
}

// --- built-ins ----------------------------------------------------------------------------

// AUTOREC (lOn [, cFile [, lAppend]]).
void rtn_AUTOREC(const VWord* args) {
    const bool on = lib_arg_logical(args, 1, false);
    if (on && lib_argc(args) < 2) rt_error(ERR_PARAM_COUNT);
    if (!on) {
        keymacro_record_stop();
        pshl_kxrpn(1);
        return;
    }
    const TextArg t = lib_arg_text(args, 2);
    const std::string name(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
    pshl_kxrpn(keymacro_record_start(name.c_str(), lib_arg_logical(args, 3, false)) ? 1 : 0);
}

// AUTORUN (lOn [, cFile [, n]]).
void rtn_AUTORUN(const VWord* args) {
    const bool on = lib_arg_logical(args, 1, false);
    if (on && lib_argc(args) < 2) rt_error(ERR_PARAM_COUNT);
    if (!on) {
        keymacro_replay_stop();
        keymacro_record_stop();
        pshl_kxrpn(0);
        return;
    }
    const TextArg t = lib_arg_text(args, 2);
    const std::string name(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
    const int speed = lib_arg_byte(args, 3, 1) & 0xFF;
    pshl_kxrpn(keymacro_replay_start(name.c_str(), speed) ? 1 : 0);
}

// AUTOCLOSE (): also the closing sequence's step at the end of every run.
VOK_SELDOM void rtn_AUTOCLOSE(const VWord*) {
    keymacro_close();
    pshl_kxrpn(0);
}

}  // namespace vok
