* A source saved with a UTF-8 byte-order mark compiles as one without it.
? "marked", 1 + 1
#include "part.ch"
? PART
