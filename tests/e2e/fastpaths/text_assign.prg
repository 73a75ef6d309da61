* A text assigned to a variable by a statement of its own: constants and the texts of other
* variables and of fields, into variables that held texts of other lengths (kept in the cell,
* in a block of their own), numbers, dates or NIL, a variable assigned its own text, a
* parameter passed by reference, a PRIVATE that hides the caller's, a name that is a field
* too (the variable gets the text), and a name that has no variable yet.
LOCAL s := "", t := 5, i, aN := {"NAME"}, aT := {"C"}, aL := {30}, aD := {0}
PRIVATE p := "outer", d := DATE(), z
FOR i := 1 TO 3
   s := "short"
   ? "short", s, LEN(s)
   s := "a text longer than the cell holds"
   ? "long", s, LEN(s)
   s := "a text longer than the cell"
   ? "shorter", s, LEN(s)
   s := s
   ? "itself", s, LEN(s)
   t := s
   ? "number before", t
   t := i
   d := "was a date"
   z := d
   ? "date and nil", d, z
NEXT
s := REPLICATE("x", 200)
t := s
s := "x"
? "kept", LEN(t), s
Hide()
? "caller's", p
Change(@s)
? "by reference", s
CREATE tafield FIELDS aN, aT, aL, aD
USE tafield
APPEND BLANK
REPLACE NAME WITH "the field's text"
PRIVATE NAME := "variable"
FOR i := 1 TO 2
   s := NAME
   NAME := "new " + STR(i, 1)
   ? "field", s, M->NAME, NAME
NEXT
USE
FOR i := 1 TO 2
   fresh := "made " + STR(i, 1)
   ? "fresh", fresh
NEXT

PROCEDURE Hide
PRIVATE p
LOCAL i
FOR i := 1 TO 2
   p := "inner"
NEXT
? "hidden", p

PROCEDURE Change(x)
LOCAL i
FOR i := 1 TO 2
   x := "changed"
NEXT
