// The program `vok` around its statement compiler: the command line, the compile context,
// the run over the source files, the -M tree compilation and the four host callbacks
// through which the statement compiler reaches the rest of the compiler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compiler_limits.h"
namespace vok {

// The options and file names of the run (one instance).
struct CompileContext {
    std::string source_name;      // current source, lower case, ".prg" added
    std::string object_name;      // kept for $OBJ; never deleted (no object files exist)
    std::string module_name;      // the ".vok" that receives the procedures
    std::string main_name;        // -MAIN or $MOVK, else the module name; no effect
    std::string ppo_name;         // the source name with extension "ppo"
    bool module_output = true;
    bool module_name_fixed = false;
    bool main_name_given = false;
    bool write_ppo = false;
    bool fatal_seen = false;
    std::uint8_t file_start_flags = 0;  // bit 0 SWAP ($SWAP, $NOSWAP)
    std::uint8_t current_flags = 0;
    std::string output_dir;             // -O
    std::string line_source_name;       // $_SRCNAME
    bool line_info = true;
    bool pause = false;
    bool compatibility = true;
    bool tree_compile = false;
    bool module_mode = true;
    bool single_module = false;
    bool vsp = false;
    std::uint32_t variables = 1024;     // $VARIABLES; nothing else reads it

    std::vector<std::string> sources;   // lower case, no duplicates
    std::size_t next_source = 0;
};

CompileContext& compile_context();

// Sets the defaults and reads the arguments (argv[0] is the program). Returns false when
// the run ends here after the help text; an invalid or incomplete option ends the run with
// exit code 2, as the other fatal conditions do.
bool parse_options(CompileContext& ctx, int argc, char** argv);
// Adds the files a name or wildcard pattern stands for (".prg" by default).
void add_source_files(CompileContext& ctx, const char* name);
// Takes the next source of the list and derives the context's names; false at the end.
bool next_source_file(CompileContext& ctx);
// The implicit main procedure's name for a file name: without directory, cut at the first
// ".", ASCII letters upper-cased.
std::string main_proc_name(const std::string& file_name);

// Compiles every file of the command line and ends the process with the exit code.
[[noreturn]] void run_compiler(int argc, char** argv);

// ---- what the statement compiler calls -------------------------------------------------

// Events of the statement compiler.
enum CompilerEvent : int {
    EV_PROC_BEGIN = 1,      // PROCEDURE or FUNCTION begins (name, flags)
    EV_PROC_BEGIN_NOM = 2,  // the same without the -M marking
    EV_DO_NAME = 3,         // a procedure named by DO
    EV_SOURCE_END = 4,      // end of the source text
    EV_MAIN_BEGIN = 5,      // the implicit main procedure begins (name, flags)
    EV_EXTERN_REF = 6,      // an external reference (name, kind: 1 a call)
    EV_NOTHING_7 = 7,
    EV_NOTHING_8 = 8,
    EV_DOX_ROUTINE = 9,     // the routine for DO with a name held in a variable
};

struct HostCallbacks {
    // The next block of preprocessed text; 0x1A is stored after a short block.
    std::size_t (*on_read_block)(std::uint8_t* buffer, std::size_t size);
    // The event; `answer` receives a name for EV_SOURCE_END (the next -M file's main
    // procedure) and EV_DOX_ROUTINE. EV_SOURCE_END gives 0 when a further source was
    // opened, 1 at the end; EV_PROC_BEGIN gives nonzero when a definition is not allowed.
    int (*on_compiler_event)(int code, const char* name, unsigned data, std::string* answer);
    // $ECHO.
    void (*on_echo)(const char* text);
};
const HostCallbacks& host_callbacks();

// Prints the message after errors or warnings (-PAUSE, $PAUSE) and waits for a key.
void pause_after_errors();

}  // namespace vok
