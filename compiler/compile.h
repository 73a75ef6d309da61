// The statement compiler and compile driver: turns one preprocessed source text into
// procedures, reading it through the host callbacks of the run (compiler/cmdline.h) and
// emitting into the procedure images (compiler/proc_image.h).
#pragma once
#include <string>
#include <vector>

namespace vok {

struct CompileContext;

// Once per run, after the options: the external-name pool and the function dictionary.
// False when the working memory does not suffice.
bool compile_init(CompileContext& ctx);
// Compiles the whole preprocessed source of the current file.
void compile_source(CompileContext& ctx);
// The names that the compiled units call, in the order of their numbers; and the reset
// after each finished module.
std::vector<std::string> compile_extern_names();
void reset_compile_extern_names();
// End of run.
void compile_free();

}  // namespace vok
