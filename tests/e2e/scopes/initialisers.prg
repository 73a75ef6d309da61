* Initial values of declarations read the variables they name: a PRIVATE from the PRIVATE
* declared just before it (not from the first name of the program), a PRIVATE and a PUBLIC
* from a LOCAL, a LOCAL from an expression of several variables, and a procedure's
* declarations from its parameter on every call. A STATIC's initial value runs once.
PRIVATE aaa := 1
PRIVATE bbb := 2
PRIVATE p := bbb
? "p", p
LOCAL n := 5
PRIVATE q := n
? "q", q
LOCAL m := bbb * 10 + n
? "m", m
PUBLIC pb := n + aaa
? "pb", pb
DO twice WITH 3
DO twice WITH 4
? "counted", counted()
? "counted", counted()

PROCEDURE twice(k)
PRIVATE t := k + aaa
LOCAL u := t * k
? "twice", k, t, u
RETURN

FUNCTION counted
STATIC c := 0
c := c + 1
RETURN c
