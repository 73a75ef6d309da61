// The compiler program: vok [-options] prg1 prg2 ... prgN
#include "compiler/cmdline.h"

int main(int argc, char** argv) { vok::run_compiler(argc, argv); }
