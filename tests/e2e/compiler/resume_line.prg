* After an include and after a skipped #ifdef block the lines of the main file
* keep their numbers.
#include "consts.ch"
#ifdef NOT_DEFINED
x := 1
y := 2
#endif
DO ("Q" + LTRIM(STR(ONE + TWO)))
