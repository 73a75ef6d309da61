// The runtime program's start-up, command line and exit path.
#include "platform/rt_error.h"
#include "runtime/core/startup.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/break_flag.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/key_input.h"
#include "platform/process.h"
#include "platform/text.h"
#include "runtime/core/closing.h"
#include "runtime/core/companion.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/debugger_attach.h"
#include "runtime/core/error.h"
#include "runtime/core/hook_wiring.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "format/vm_types.h"
#include "runtime/core/set_state.h"

namespace vok {

RunState run_state;

namespace {

// Set by a start-up message: the start failed, and the process ends with status 1 so that
// scripts and make see the failure (the usage text alone is no failure).
constexpr int kStartFailedStatus = 1;
// A run whose output could not be written ends with status 1 too, whatever its own status.
constexpr int kOutputFailedStatus = 1;

// The start-up's own state.
struct Startup {
    std::uint8_t banner_shown = 0;
    std::uint8_t loading_col = 0;    // 0: no "Loading: " line started
    bool start_failed = false;
    bool terminating = false;  // app_terminate is running
    std::string program_name;
    std::string after_close;
    std::vector<std::string> params;  // the -P parameters as tagged texts (kind 4, text, NUL)
};
Startup g;

constexpr const char* kUsageLines[] = {
    "        -q            :  quiet mode: suppress copyright message",
    "        -d            :  debugger before starting",
    "        -e            :  entry point [assumes 1st module]",
    "        prog1..progN  :  .vok files [*,? Ok]",
    "        -p prm1..prmN :  parameters to the application",
};

void put(const std::string& s) { con_write(s.data(), s.size()); }

// Column 0, n blanks, column 0: clears what a shorter line left on the current row.
void blank_row(int n) {
    con_set_pos(con_row(), 0);
    put(std::string(static_cast<std::size_t>(n), ' '));
    con_set_pos(con_row(), 0);
}

bool file_exists(const std::string& name) { return fh_is_file(name.c_str()); }

// The search along a list variable (VOKPATH for modules, PATH for the companion module):
// the name stays when it has a directory part, when the variable is not set, or when a
// file of that name exists; otherwise the first element/name that exists is taken.
// Elements are separated by ';' (and ':', the separator of Linux lists); empty ones are
// skipped. With as_given clear the current directory is not tried first (the companion
// module).
std::string path_search(const std::string& name, const char* variable, bool as_given = true) {
    if (name.find('\\') != std::string::npos || name.find('/') != std::string::npos) return name;
    const char* list = std::getenv(variable);
    if (!list || (as_given && file_exists(name))) return name;
    std::string elem;
    for (const char* p = list;; ++p) {
        if (*p == ';' || *p == ':' || *p == 0) {
            if (!elem.empty()) {
                std::string cand = elem;
                if (cand.back() != '/' && cand.back() != '\\') cand += '/';
                cand += name;
                if (file_exists(cand)) return cand;
            }
            elem.clear();
            if (*p == 0) break;
        } else {
            elem += *p;
        }
    }
    return name;
}

// True when the name has an extension: a '.' after its last '/', '\' or ':' (the first
// character is not looked at, so ".x" has none).
bool has_extension(const std::string& name) {
    std::size_t start = 1;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':') start = i + 1;
    return name.find('.', start) != std::string::npos && name.size() > 1;
}

// A counted-text operand (kind 5) for the loader's errors.
const void* counted_operand(const std::string& text) {
    static std::uint8_t buf[2 + 255];
    std::size_t n = text.size() > 255 ? 255 : text.size();
    buf[0] = OK_TEXTC;
    buf[1] = static_cast<std::uint8_t>(n);
    std::memcpy(buf + 2, text.data(), n);
    return buf;
}

void redefinition_warning(const char* text) {
    if (run_state.quiet_flag) return;
    put("\r\n\r\nWarning: Function Redefinition : ");
    put(text ? text : "");
    put("\r\n\r\n");
    g.loading_col = 0;
}

// Maps the loader's result for a module to the error it raises (none for 0 and for a file
// that cannot be opened, which is passed over).
void loader_result(int code, const std::string& path, const char* text) {
    switch (code) {
    case 0:
    case 1: return;
    case 2: rt_error(ERR_MODULE_READ, counted_operand(path));
    case 3: rt_error(ERR_MODULE_CORRUPT, counted_operand(path));
    case 5: rt_error(ERR_NO_MEMORY);
    case 6: rt_error(ERR_MODULE_ROUTINES);
    case 7: rt_error_text(ERR_PROC_REDEFINED, text ? text : "");
    case 8: rt_error(ERR_MODULE_OBSOLETE);
    case 9: rt_error(ERR_MODULE_NOT_VSP);
    case 10: rt_error(ERR_MODULE_VSP);
    default: rt_error(ERR_INTERNAL);
    }
}

// Loads one module, showing it on the "Loading: " line unless quiet.
void load_module(const std::string& path) {
    if (!run_state.quiet_flag) {
        if (g.loading_col == 0) {
            put("Loading: ");
            g.loading_col = static_cast<std::uint8_t>(con_col());
        }
        con_set_pos(con_row(), g.loading_col);
        put(path);
        put(std::string(29, ' '));
    }
    int code = 0;
    const char* text = nullptr;
    mod_load(path.c_str(), &code, &text, redefinition_warning);
    loader_result(code, path, text);
}

// The program's own path: the resolved executable, so that the companion module is the
// one beside the binary and never one that happens to be in the current directory.
std::string own_path(const char* argv0) {
    std::string path = proc_own_path();
    if (!path.empty()) return path;
    return argv0 ? argv0 : "vokrun";
}

std::string upper_ascii(std::string s) {
    for (char& c : s) c = ascii_upper(c);
    return s;
}

}  // namespace

const char* program_name() { return g.program_name.c_str(); }

void after_close_text(const char* text) { g.after_close += text ? text : ""; }

void quit_hook() {}

void startup_message(const char* text, const char* operand) {
    g.start_failed = true;
    put("\r\n\r\nVOKRUN Error : ");
    put(text);
    if (operand && *operand) {
        put(": ");
        put(operand);
    }
    put("\r\n");
}

void show_banner() {
    if (!run_state.quiet_flag && !g.banner_shown) {
        put("VOKRUN  xBase p-code runtime  1.0\r\n");
        put("for 64-bit Linux\r\n");
        put("\r\n");
    }
    g.banner_shown = 1;
}

void show_usage() {
    put("usage:  vokrun [-q] [-d] [-e <proc>]  prog1..progN  [-P prm1..prmN]\r\n");
    put("\r\n");
    for (const char* line : kUsageLines) {
        put(line);
        put("\r\n");
    }
}

void vm_init(int names) {
    fmbuf_init();
    fh_startup();
    con_open();
    vars_init(names);
    rpn_init();
    link_open();
    set_state_startup();
}

bool companion_load(const char* argv0) {
    std::string path = own_path(argv0);
    // vokrun.exe -> vokrun.vok; a name without ".exe" gets ".vok" appended.
    std::size_t exe = path.find(".exe");
    if (exe != std::string::npos)
        path.replace(exe, 4, ".vok");
    else
        path += ".vok";
    if (!file_exists(path)) {
        std::size_t slash = path.rfind('/');
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string found = path_search(base, "PATH", false);
        if (found != base) path = found;
    }
    int code = 1;
    const char* text = nullptr;
    const std::int32_t first = proc_count();
    mod_load(path.c_str(), &code, &text, redefinition_warning);
    if (code != 0) {
        std::string operand = path + " " + (text ? text : "");
        startup_message("Error Loading Module", operand.c_str());
        return true;
    }
    companion_loaded(first);
    run_state.app_running = 1;
    return false;
}

bool args_parse(int argc, char** argv, char* entry, int* param_index) {
    bool first_pending = true;
    bool entry_given = false;
    *param_index = argc;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] == '-' || word[0] == '/') {
            switch (ascii_lower(word[1])) {
            case 'd': run_state.debug_flag = 1; break;
            case 'e':
                if (i + 1 >= argc) {
                    startup_message("Invalid Switch", word + 1);
                    return true;
                }
                ++i;
                std::snprintf(entry, kEntryNameMax + 1, "%s", argv[i]);
                for (char* p = entry; *p; ++p) *p = cp_upper(*p);
                if (first_pending) entry_given = true;
                break;
            case 'h': show_usage(); return true;
            case 'p': *param_index = i + 1; goto walked;
            case 'q': run_state.quiet_flag = 1; break;
            default: startup_message("Invalid Switch", word + 1); return true;
            }
            continue;
        }
        // A module name.
        std::string name = word;
        if (!has_extension(name)) name += ".vok";
        if (name.find_first_of("*?") == std::string::npos) name = path_search(name, "VOKPATH");
        std::string lower = name;
        for (char& c : lower) c = cp_lower(c);
        char found[kModuleNameMax + 64];
        char* file = nullptr;
        if (name.size() <= kModuleNameMax) file = mod_find_first(name.c_str(), found, sizeof found);
        if (!file) {
            startup_message("File Not Found", lower.c_str());
            return true;
        }
        if (first_pending) {
            if (companion_load(argv[0])) return true;
            if (!entry_given) {
                std::string base(file);
                base = base.substr(0, base.find('.'));
                std::snprintf(entry, kEntryNameMax + 1, "%s", upper_ascii(base).c_str());
            }
            g.program_name = word;
            first_pending = false;
        }
        for (; file; file = mod_find_next()) load_module(found);
    }
walked:
    if (!run_state.quiet_flag && g.loading_col != 0) {
        con_set_pos(con_row(), g.loading_col);
        put("Ok. ");
        put("Running...");
        put("     [ press ALT+D to Debug ]");
    }
    return false;
}

bool app_start(int argc, char** argv, char* entry) {
    link_hooks_install(loader_hooks());
    linfo_set(0, "", 0);
    run_state.cur_proc_name = "VOKRUN";
    run_state.app_running = 0;
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i];
        if ((w[0] == '-' || w[0] == '/') && (w[1] == 'q' || w[1] == 'Q') && w[2] == 0) run_state.quiet_flag = g.banner_shown = 1;
    }
    run_state.debug_flag = 0;
    g.loading_col = 0;
    show_banner();
    blank_row(57);
    if (argc < 2) {
        show_usage();
        return true;
    }
    if (proc_table_size(0)) rt_error(ERR_NO_MEMORY);
    int param_index = argc;
    if (args_parse(argc, argv, entry, &param_index)) return true;
    if (!entry[0]) {
        put("\r\n");
        startup_message("Entry Point Not Found", "");
        return true;
    }
    proc_table_finish();
    std::int32_t index = phs_find(entry);
    if (index < 0) rt_error_text(ERR_PROC_NOT_FOUND, entry);
    blank_row(68);
    run_state.app_running = 1;
    debugger_hook_init(run_state.debug_flag != 0);
    // The parameters as tagged texts. More than the entry call carries are dropped; each
    // text keeps its own storage, so no length overruns a fixed area.
    g.params.clear();
    for (int i = param_index; i < argc && static_cast<int>(g.params.size()) < kMaxEntryParams; ++i) {
        std::string p(1, static_cast<char>(OK_TEXTZ));
        p += argv[i];
        g.params.push_back(p);
    }
    VWord args[1 + kMaxEntryParams] = {};
    args[0] = static_cast<VWord>(g.params.size());
    for (std::size_t k = 0; k < g.params.size(); ++k) args[1 + k] = reinterpret_cast<VWord>(g.params[k].c_str());
    phs_call(index, args);
    return false;
}

int exit_code_of(const void* result) {
    int code = 0;
    if (result && rpn_exit_code(static_cast<const std::uint8_t*>(result), code)) return code;
    return run_state.errorlevel_code;
}

void app_close_down() {
    quit_shutdown();
    if (link_hooks.vedll.release_all) link_hooks.vedll.release_all();
}

void vm_main(int argc, char** argv) {
    runtime_install_hooks();
    vm_init(kMaxNames);
    break_enable(true);
    kbd_install_interrupt_rule();
    key_input_open();
    run_state.run_mode = 'R';
    char entry[kEntryNameMax + 1] = {};
    if (app_start(argc, argv, entry)) app_exit(true, g.start_failed ? kStartFailedStatus : 0);
    // The result is read before the closing steps, which must not change the status.
    const void* result = nullptr;
    if (rpn_depth() > 0) result = top_kxrpn();
    int code = exit_code_of(result);
    app_close_down();
    app_exit(true, code);
}

void app_exit(bool use_code, int code) {
    if (run_state.app_running) user_exit_call();
    app_terminate(use_code, code);
}

namespace {

// The process's status: the run's own, unless its output could not be written.
[[noreturn]] void end_process(bool use_code, int code) {
    if (std::fflush(nullptr) != 0 && std::ferror(stdout)) con_output_failed("the output", errno);
    std::_Exit(con_output_error() ? kOutputFailedStatus : use_code ? (code & 0xFF) : 0);
}

// The output cannot be written: said on standard error, and a run still going ends through
// the closing steps (its tables closed as at any end); during the end the status changes.
void on_output_failed(const char* what, int err) {
    std::fprintf(stderr, "vokrun: cannot write %s: %s\n", what, std::strerror(err));
    std::fflush(stderr);
    if (g.terminating) return;
    app_close_down();
    app_terminate(true, kOutputFailedStatus);
}

}  // namespace

void startup_install_hooks() { con_set_output_failure_action(on_output_failed); }

void app_terminate(bool use_code, int code) {
    // An error raised by one of the steps below comes back here: end at once, with the
    // console given back.
    if (g.terminating) {
        con_close();
        end_process(use_code, code);
    }
    g.terminating = true;
    // The work files of a command that an error stopped go with the program.
    fh_delete_work_files();
    con_cursor_shape(con_state.startup_top, con_state.startup_bottom);
    proc_table_size(1);
    link_close();
    con_close();
    fmbuf_close();
    if (!g.after_close.empty()) {
        std::fwrite(g.after_close.data(), 1, g.after_close.size(), stdout);
        g.after_close.clear();
    }
    end_process(use_code, code);
}

void startup_reset() {
    run_state.app_running = 0;
    run_state.run_mode = 0;
    run_state.cur_proc_name = "VOKRUN";
    run_state.errorlevel_code = 0;
    run_state.quiet_flag = run_state.debug_flag = 0;
    g.banner_shown = 0;
    g.loading_col = 0;
    g.program_name.clear();
    g.after_close.clear();
    g.params.clear();
}

}  // namespace vok
