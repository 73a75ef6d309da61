* FOR loops of one statement, whose passes run in a loop of their own while the statement's
* typed code takes them: loops that leave that run part way (the counter past 65534, an
* element it cannot store into, a limit that is a double), loops whose statement changes a
* cell the run would hold (the counter, the limit, also through names passed by reference),
* and integer targets, which leave their kind part way.
n := 0.5
FOR i := 65530 TO 65540
   n := n + i
NEXT
? "counter past 65534", i, n
n := 0
FOR i := 1 TO 10
   n := n + 0.25
NEXT
? "target an integer first", i, n
n := 0
FOR i := 1 TO 10
   n := n + i
NEXT
? "two integers", i, n
c := 32760
FOR i := 1 TO 20
   c := c + 1
NEXT
? "integer target past 32767", i, c
c := 5
FOR i := 1 TO 10
   c := c - 1
NEXT
? "integer target below 0", i, c
c := 2
FOR i := 1 TO 20
   c := c * 2
NEXT
? "integer target doubled", i, c
FOR i := 1 TO 10
   i := i + 1.5
NEXT
? "statement stores the counter", i
lim := 10
FOR i := 1 TO lim
   lim := lim - 0.5
NEXT
? "statement stores the limit", i, lim
n := 1.5
FOR i := 1 TO 6
   n := n * n
NEXT
? "target read twice", i, n
lim := 7.5
n := 0.5
FOR i := 1 TO lim
   n := n - i
NEXT
? "limit a double name", i, n
n := 0.5
FOR i := 0.25 TO 4
   n := n / 2
NEXT
? "counter a double", i, n
DECLARE a[8]
FOR i := 1 TO 8
   a[i] := i + 0.25
NEXT
a[3] := REPLICATE("x", 40)
a[5] := .T.
FOR i := 1 TO 8
   a[i] := i * 2
NEXT
? "elements stored", a[1], a[3], a[5], a[8]
a[6] := "text"
s := 0.5
FOR i := 1 TO 5
   s := s + a[i]
NEXT
? "elements read", i, s
a[6] := 6
s := 0.5
FOR r := 1 TO 3
   FOR i := 1 TO 8
      s := s + r
   NEXT
   FOR i := 1 TO 4
      s := s + a[i]
   NEXT
NEXT
? "nested", r, i, s
k := 0.5
DO Aliased WITH k, k, k
? "by reference", k
PROCEDURE Aliased(counter, target, limit)
FOR counter := 1 TO 5
   target := target + 0.25
NEXT
? "counter and target one", counter, target
m := 0.5
limit := 9
FOR i := 1 TO limit
   target := target - 0.5
NEXT
? "limit and target one", i, target
RETURN
