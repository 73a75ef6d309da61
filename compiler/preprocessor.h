// The preprocessor: reads a source file whole, with its include files, and produces one
// stream of text for the statement compiler.
//
// Comment lines and end-of-line comments go, "#" directives (DEFINE, UNDEF, IFDEF, IFNDEF
// with ELSE and ENDIF, INCLUDE) are carried out and each replaced by an empty line, names
// defined by #DEFINE or -D are replaced by a blank and their value text, and marker lines
//     $_SRCNAME "file"      $_LINNUM n
// are put in front of every file's text (and after an include and an inactive block) so
// that the statement compiler counts lines against the right file. Everything else passes
// byte for byte. The text ends with one byte 0x1A.
//
// The text is kept in an output buffer that spills into a temporary spool file in blocks;
// with -PPO every byte also goes to the ".ppo" file as it is produced.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compiler_limits.h"
#include "compiler/messages.h"
namespace vok {

// The preprocessor's results: 0 or the number of its message.
enum PpError : int {
    PP_OK = 0,
    PP_CANNOT_OPEN = MSG_PP_CANNOT_OPEN,
    PP_NO_MEMORY = MSG_PP_NO_MEMORY,
    PP_OVERFLOW = MSG_PP_OVERFLOW,
    PP_SPOOL_OPEN = MSG_PP_SPOOL_OPEN,
    PP_SPOOL_WRITE = MSG_PP_SPOOL_WRITE,
    PP_SPOOL_READ = MSG_PP_SPOOL_READ,
    PP_DEFINE_QUANTITY = MSG_PP_DEFINE_QUANTITY,
    PP_DEFINE_SPACE = MSG_PP_DEFINE_SPACE,
    PP_INVALID_DIRECTIVE = MSG_PP_INVALID_DIRECTIVE,
    PP_REDEFINED = MSG_PP_REDEFINED,
    PP_NOT_IN_CP860 = MSG_PP_NOT_IN_CP860,
    PP_INCLUDE_DEPTH = MSG_PP_INCLUDE_DEPTH,
    PP_INCLUDE_NAMES = MSG_PP_INCLUDE_NAMES,
    PP_ENDIF_MISSING = MSG_PP_ENDIF_MISSING,
};

// The record through which the compiler drives the preprocessor.
struct PreprocessorState {
    std::size_t output_request = kPpOutputRequest;  // requested output buffer size
    std::string include_dir;                        // VOKINCLUDE: one directory
    int error = 0;                                  // PpError, 0 when none
    std::string error_text;                         // the offending name
    unsigned error_line = 0;                        // line and file at the point of failure
    std::string error_file;
    int ppo_handle = -1;                            // the ".ppo" file, -1 when none
    bool ppo_write_failed = false;                  // a write to the ".ppo" file fell short
};

// The predefined-name list (-D names, "__DOS", "__CON32W"), alive for the whole run.
void pp_init_defines(int count);
// Appends a name unless it is there already; false ("full") when the name and its NUL
// would reach the end of the block (the name is then not added).
bool pp_add_define(const char* name);
const std::vector<std::string>& pp_defines();
void pp_free_defines();

// Preprocesses the whole file. 0 on success; else the message number, with the error
// text, line and file name stored in the state.
int pp_open(const char* file_name, PreprocessorState& state);
// Copies the next at most size bytes of text; count 0 when the text is exhausted.
// Nonzero on a spool read failure.
int pp_read(std::size_t size, std::uint8_t* buffer, std::size_t& count);
// Releases the define table, the output buffer and the spool file.
void pp_close();

}  // namespace vok
