* Each level of this recursion keeps records pending while it calls the next (its argument and
* the left operand of the sum): the value stack runs out at the same depth, with the same
* error, whether the calls are taken one by one or in one step.
? Deep(1)

FUNCTION Deep(n)
? n
IF n > 40
   RETURN 0
ENDIF
RETURN 1 + (2 + Deep(n + 1))
