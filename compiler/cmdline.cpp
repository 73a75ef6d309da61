// The program `vok` around the statement compiler: the options, the run over the source
// files and the -M tree of called procedures, the host callbacks the statement compiler
// calls, and the module written or deleted at the end of the run.
#include "compiler/cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "compiler/cmem.h"
#include "compiler/compile.h"
#include "compiler/messages.h"
#include "compiler/preprocessor.h"
#include "compiler/proc_image.h"
#include "compiler/module_writer.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vok {

namespace {

struct TreeProcEntry {
    std::string name;  // lower case
    char kind;         // 'P' named by DO, 'C' called, 0 only defined
    char state;        // 'U' unresolved, 'R' resolved
};

// What one run of the compiler carries from source file to source file.
struct CompilerRun {
    CompileContext ctx;
    PreprocessorState pp_state;
    int exit_code = kExitOk;
    // Settings that last only until the end of their file ($SWAP, $NOSWAP, $CLP, $CLIPPER,
    // $CLIP, $EXTENDED); the other $ directives carry over to later files.
    std::uint8_t saved_file_start_flags = 0;
    std::uint8_t saved_current_flags = 0;
    bool saved_compatibility = true;
    // -M: the procedures named and defined so far, and how far the search for an
    // unresolved one has come.
    std::vector<TreeProcEntry> tree;
    std::size_t tree_scan = 0;
};
CompilerRun g;

// ---- -M tree compilation ---------------------------------------------------------------

void tree_note(const char* name, char kind, bool defined) {
    if (!name || std::strlen(name) >= kTreeNameLimit) return;
    std::string n(name);
    ascii_lower_str(n);
    for (TreeProcEntry& e : g.tree) {
        if (e.name == n) {
            if (defined) e.state = 'R';
            return;
        }
    }
    if (static_cast<int>(g.tree.size()) == kTreeEntries) internal_error_exit("Proc/Func table overflow");
    g.tree.push_back({n, defined ? '\0' : kind, defined ? 'R' : 'U'});
}

bool word_is(const char* text, const char* word) { return ::strcasecmp(text, word) == 0; }

std::string cut(const char* s, std::size_t n) {
    std::string r(s);
    if (r.size() > n) r.resize(n);
    return r;
}

void print_help() {
    out_text("\n-- Code Generation --\n"
             "  -link <x>   a single output file named x.vok\n"
             "  -web        generate code for VokWEB\n"
             "\n-- Warning Levels --\n"
             "  -w<n>       warning level 0-3\n"
             "\n-- Pre-processor --\n"
             "  -D<const>   define constant\n"
             "  -ppo        generate preprocessed file\n"
             "              with extension .ppo\n"
             "\n-- Compiler --\n"
             "  -pause      wait for key between modules\n"
             "  -extended   extended mode\n"
             "  -m          tree/modular compiling\n"
             "  -noline     suppress line information\n");
}

std::string with_output_dir(const std::string& name, const std::string& dir) {
    std::string r = dir;
    if (r.back() != '/' && r.back() != '\\') r += '/';
    return r + name.substr(name_part_start(name));
}

// True when two names reach one existing file.
bool same_existing_file(const std::string& a, const std::string& b) {
    const std::string ra = cf_existing_name(a), rb = cf_existing_name(b);
    if (ra.empty() || rb.empty()) return false;
    std::error_code ec;
    return std::filesystem::equivalent(ra, rb, ec);
}

// The module is written, or deleted after an error, under a name that comes from the
// source's name, -LINK or $NOVK: when that name is one of the sources (a source named
// "x.vok"), the source itself would be replaced or deleted, so the run stops first.
void check_module_name(const CompileContext& ctx) {
    for (const std::string& src : ctx.sources)
        if (same_existing_file(ctx.module_name, src)) fatal_exit("cannot create output file");
}

// Opens the current source through the preprocessor; a failure ends the run (code 3).
void open_source(CompileContext& ctx) {
    g.pp_state = PreprocessorState{};
    g.pp_state.include_dir = cf_env("VOKINCLUDE");
    if (ctx.write_ppo) {
        // A source named "x.ppo" would be emptied before it is read.
        if (same_existing_file(ctx.ppo_name, ctx.source_name))
            fatal_exit(join_message(ctx.ppo_name.c_str(), ": could not create"));
        const int h = cf_open(ctx.ppo_name.c_str(), "c");
        if (h <= 0) fatal_exit(join_message(ctx.ppo_name.c_str(), ": could not create"));
        g.pp_state.ppo_handle = h;
    }
    const int r = pp_open(ctx.source_name.c_str(), g.pp_state);
    if (g.pp_state.ppo_handle >= 0) {
        if (cf_close(g.pp_state.ppo_handle) != 0) g.pp_state.ppo_write_failed = true;
        g.pp_state.ppo_handle = -1;
    }
    if (r) {
        print_message('F', static_cast<unsigned>(r), g.pp_state.error_file.c_str(), g.pp_state.error_line);
        if (r == PP_CANNOT_OPEN || r == PP_INVALID_DIRECTIVE || r == PP_REDEFINED || r == PP_NOT_IN_CP860 ||
            r == MSG_PP_INCLUDE_NOT_FOUND)
            out_printf(": %s", g.pp_state.error_text.c_str());
        out_text("\r\n\r\n");
        compiler_exit(kExitCompilerFatal);
    }
    if (g.pp_state.ppo_write_failed) fatal_exit("cannot write to output file");
}

// The -M continuation at the end of a source text: the next name that is not resolved
// and whose file opens becomes the current source. True when one was opened.
bool tree_continue(CompileContext& ctx, std::string* main_name) {
    while (g.tree_scan < g.tree.size()) {
        TreeProcEntry& e = g.tree[g.tree_scan++];
        if (e.state == 'R') continue;
        // A procedure name never holds a directory: such a name opens no file.
        if (e.name.find_first_of("/\\") != std::string::npos) continue;
        std::string file = e.name;
        if (!has_extension(file)) file += ".prg";
        if (cf_existing_name(file).empty()) continue;
        e.state = 'R';
        MessageState& ms = message_state();
        if (ms.error_seen || ms.warning_printed) {
            out_text("\n\n");
            pause_after_errors();
        }
        out_printf("%s\n", e.name.c_str());
        pp_close();
        ctx.source_name = file;
        open_source(ctx);
        std::string base = file.substr(0, file.size() - 4);
        ascii_upper_str(base);
        if (main_name) *main_name = base;
        ms.error_seen = false;
        ms.warning_printed = false;
        return true;
    }
    return false;
}

// ---- host callbacks --------------------------------------------------------------------

std::size_t on_read_block(std::uint8_t* buffer, std::size_t size) {
    std::size_t n = 0;
    if (pp_read(size, buffer, n) != 0) fatal_exit("PREPROCESSOR: reading file");
    if (n < size) buffer[n] = 0x1A;
    return n;
}

int on_compiler_event(int code, const char* name, unsigned data, std::string* answer) {
    CompileContext& ctx = g.ctx;
    switch (code) {
    case EV_PROC_BEGIN:
    case EV_PROC_BEGIN_NOM:
        end_proc_image();
        begin_proc_image(name, static_cast<std::uint8_t>(data), 0);
        ctx.current_flags = current_proc_flags();
        if (code == EV_PROC_BEGIN && ctx.tree_compile) tree_note(name, 0, true);
        return 0;
    case EV_DO_NAME:
        if (ctx.tree_compile) tree_note(name, 'P', false);
        return 0;
    case EV_SOURCE_END:
        end_proc_image();
        ctx.current_flags = ctx.file_start_flags;
        if (ctx.tree_compile && tree_continue(ctx, answer)) return 0;
        return 1;
    case EV_MAIN_BEGIN:
        begin_proc_image(name, static_cast<std::uint8_t>(data), 0);
        ctx.current_flags = current_proc_flags();
        return 0;
    case EV_EXTERN_REF:
        if (data < 1 || data > 4) internal_error_exit("invalid TPT EXCEPT");
        if (data == 1 && ctx.tree_compile) tree_note(name, 'C', false);
        return 0;
    case EV_NOTHING_7:
    case EV_NOTHING_8:
        return 0;
    case EV_DOX_ROUTINE:
        if (answer) *answer = "cmd_dox";
        return 0;
    default:
        internal_error_exit("INVALID EXCEPTION Event");
    }
}

void on_echo(const char* text) { out_printf("\r\n%s", text); }

const HostCallbacks g_callbacks = {on_read_block, on_compiler_event, on_echo};

}  // namespace

CompileContext& compile_context() { return g.ctx; }

const HostCallbacks& host_callbacks() { return g_callbacks; }

void pause_after_errors() {
    if (!g.ctx.pause) return;
    out_text("press any key to continue...");
    out_flush();
    std::getchar();
    out_text("\n");
}

std::string main_proc_name(const std::string& file_name) {
    std::string n = file_name.substr(name_part_start(file_name));
    const std::size_t dot = n.find('.');
    if (dot != std::string::npos) n.resize(dot);
    ascii_upper_str(n);
    return n;
}

void add_source_files(CompileContext& ctx, const char* given) {
    std::string name = cut(given, kSourceNameCut);
    if (!has_extension(name)) name += ".prg";
    ascii_lower_str(name);
    const std::vector<std::string> found = cf_find_files(name);
    if (found.empty()) {
        if (name.find_first_of("*?") != std::string::npos) fatal_exit(join_message("no matching files ", name.c_str()));
        fatal_exit(join_message("file not found: ", name.c_str()));
    }
    for (std::string f : found) {
        ascii_lower_str(f);
        bool known = false;
        for (const std::string& s : ctx.sources) known = known || s == f;
        if (known) continue;
        if (static_cast<int>(ctx.sources.size()) == kMaxSourceFiles) fatal_exit("too many files to compile");
        ctx.sources.push_back(f);
    }
}

namespace {

// An option the compiler cannot take ends the run as a failure, before any file is
// compiled: `vok -x a.prg && vokrun a` must not run a module left from before.
[[noreturn]] void option_error(const char* what, const char* option) {
    out_printf("\n** Error F2308: %s option \"%s\"\n", what, option);
    compiler_exit(kExitFatal);
}

}  // namespace

bool parse_options(CompileContext& ctx, int argc, char** argv) {
    ctx = CompileContext{};
    message_state().warning_level = 2;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-') {
            add_source_files(ctx, a);
            continue;
        }
        const char* t = a + 1;
        if (t[0] == 'D' || t[0] == 'd') {
            std::string name(t + 1);
            ascii_upper_str(name);
            if (!name.empty()) pp_add_define(name.c_str());  // a full list is ignored
        } else if (t[0] == 'O' || t[0] == 'o') {
            ctx.output_dir = t + 1;
        } else if (word_is(t, "PAUSA") || word_is(t, "PAUSE")) {
            ctx.pause = true;
        } else if (word_is(t, "EXTENDED") || word_is(t, "EXT")) {
            ctx.compatibility = false;
        } else if (word_is(t, "NOLINE") || word_is(t, "NOLI")) {
            ctx.line_info = false;
        } else if (word_is(t, "PPO")) {
            ctx.write_ppo = true;
        } else if (word_is(t, "VSP")) {
            ctx.vsp = true;
        } else if (word_is(t, "LINK") || word_is(t, "MAIN")) {
            if (i + 1 >= argc) option_error("incomplete", a);
            std::string name = cut(argv[++i], kOptionNameCut);
            set_extension(name, "vok");
            if (word_is(t, "LINK")) {
                ctx.module_name = name;
                ctx.single_module = true;
                ctx.module_name_fixed = true;
            } else {
                ctx.main_name = name;
                ctx.main_name_given = true;
            }
        } else if (word_is(t, "M")) {
            ctx.tree_compile = true;
        } else if (word_is(t, "HELP") || word_is(t, "H") || word_is(t, "?")) {
            print_help();
            return false;
        } else if (t[0] == 'W' || t[0] == 'w') {
            // The decimal number after the letter; text that is no number reads as 0.
            long level = 0;
            for (const char* p = t + 1; *p >= '0' && *p <= '9'; ++p) {
                level = level * 10 + (*p - '0');
                if (level > 3) break;
            }
            if (level > 3) fatal_exit("value out of range in option -W [0-3]");
            message_state().warning_level = static_cast<int>(level);
        } else {
            option_error("invalid", a);
        }
    }
    pp_add_define("__DOS");
    pp_add_define("__CON32W");
    return true;
}

bool next_source_file(CompileContext& ctx) {
    if (ctx.next_source >= ctx.sources.size()) return false;
    if (ctx.tree_compile && ctx.sources.size() > 1) fatal_exit("-m option: Specify only one file.");
    std::string src = ctx.sources[ctx.next_source++];
    if (!has_extension(src)) src += ".prg";
    ctx.source_name = src;
    const std::size_t start = name_part_start(src);
    const std::size_t dot = src.find('.', start);
    ctx.object_name = src.substr(0, dot) + ".o";
    if (ctx.single_module && !ctx.module_name_fixed) {
        ctx.module_name = src;
        set_extension(ctx.module_name, "vok");
        ctx.module_name_fixed = true;
    }
    ctx.ppo_name = src;
    set_extension(ctx.ppo_name, "ppo");
    if (!ctx.module_name_fixed) {
        ctx.module_name = src;
        set_extension(ctx.module_name, "vok");
    }
    if (!ctx.main_name_given) ctx.main_name = ctx.module_name;
    if (!ctx.output_dir.empty()) {
        ctx.object_name = with_output_dir(ctx.object_name, ctx.output_dir);
        ctx.module_name = with_output_dir(ctx.module_name, ctx.output_dir);
        ctx.main_name = with_output_dir(ctx.main_name, ctx.output_dir);
    }
    return true;
}

void run_compiler(int argc, char** argv) {
    fh_startup();
    if (argc > kMaxArguments) fatal_exit("too many arguments in command line");
    out_text("Vok xBase compiler, Linux 64-bit edition, version 1.0\n");
    if (!proc_image_init()) fatal_exit("insufficient memory: object");
    g.tree.clear();
    g.tree_scan = 0;
    pp_init_defines(30);
    if (argc < 2) {
        out_text("\nSyntax:  Vok [-options] [-help]  prg1 prg2...prgN  {*,?=Ok | .PRG}\n");
        out_text("\n");
        compiler_exit(kExitOk);
    }
    CompileContext& ctx = g.ctx;
    if (!parse_options(ctx, argc, argv)) compiler_exit(kExitOk);
    set_module_limits(kModuleCapacity, kModuleWriteBuffer);
    if (!compile_init(ctx)) fatal_exit("insufficient working memory");
    g.saved_file_start_flags = ctx.file_start_flags;
    g.saved_current_flags = ctx.current_flags;
    g.saved_compatibility = ctx.compatibility;
    out_text("\n");

    bool single_failed = false;
    while (next_source_file(ctx)) {
        clear_file_message_state();
        ctx.file_start_flags = g.saved_file_start_flags;
        ctx.current_flags = g.saved_current_flags;
        ctx.compatibility = g.saved_compatibility;
        rewind_image_store();
        out_printf("%s\r\n", ctx.source_name.c_str());
        open_source(ctx);
        if (ctx.tree_compile) {
            const std::string base = ctx.source_name.substr(0, ctx.source_name.size() - 4);
            tree_note(base.substr(name_part_start(base)).c_str(), 0, true);
        }
        ctx.fatal_seen = false;
        compile_source(ctx);
        pp_close();
        const MessageState& ms = message_state();
        if (ms.file_failed) {
            g.exit_code = kExitFileErrors;
            // A failed file leaves no module behind; in single-module mode the module
            // still receives the other files and goes once it is finished.
            check_module_name(ctx);
            if (ctx.single_module)
                single_failed = true;
            else
                cf_delete(ctx.module_name.c_str());
        } else {
            check_module_name(ctx);
            write_output(ctx.module_name);
        }
        if (ms.file_failed || ms.warning_printed) {
            out_text("\n\n");
            pause_after_errors();
        }
        if (!ctx.single_module) {
            if (finish_module(compile_extern_names(), ctx.vsp) != 0) fatal_exit("cannot write to output file");
            reset_compile_extern_names();
        }
    }
    if (finish_module(compile_extern_names(), ctx.vsp) != 0) fatal_exit("cannot write to output file");
    if (single_failed) {
        check_module_name(ctx);
        cf_delete(ctx.module_name.c_str());
    }
    if (ctx.tree_compile) {
        bool header = false;
        for (const TreeProcEntry& e : g.tree) {
            if (e.state != 'U') continue;
            if (!header) out_text("\n* unresolved procedures: \n");
            header = true;
            out_printf("\n  %s", e.name.c_str());
        }
        if (header) out_text("\n");
    }
    close_image_store();
    out_text("\n");
    compile_free();
    pp_free_defines();
    compiler_exit(g.exit_code);
}

}  // namespace vok
