* The Calls window lists the procedure levels, newest first, in a frame that ends on the
* row after the last line; any key closes it.
DO One
PROCEDURE One
DO Two
PROCEDURE Two
? "deep"
