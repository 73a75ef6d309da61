* Code blocks made from text: released with WIPEBLOCK, they give back all they took, so
* that 1,000 rounds leave the free memory where it was; a block kept meanwhile still runs.
LOCAL t := "{|x| x + 1}", pair := "{ {|| 'a' + 'b'}, {|x| x * 3} }", b, i, m, kept, two
kept := &t
two := &pair
m := MEMORY(0)
FOR i := 1 TO 1000
   b := &t
   WIPEBLOCK(b)
NEXT
? "one block:", MEMORY(0) = m, EVAL(kept, 41)
FOR i := 1 TO 1000
   b := &pair
   WIPEBLOCK(b[1])
   WIPEBLOCK(b[2])
NEXT
? "two blocks:", MEMORY(0) = m, EVAL(two[1]), EVAL(two[2], 5)
