* An error inside an included file names that file and its own line.
x := 1
#include "defs.ch"
