* Only comments: the program that does nothing.
// a line comment
&& another
NOTE a note
#define UNUSED 1
