// vokrun: the runtime program. main hands the whole run to vm_main.
#include "runtime/core/startup.h"

int main(int argc, char** argv) { vok::vm_main(argc, argv); }
