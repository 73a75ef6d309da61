* PRIVATE(), PUBLIC() and RELEASE() by name; RELEASE ALL LIKE/EXCEPT at one level only.
PUBLIC total := 10
x := "outer"
Inner()
? x, total, TYPE("TEMP"), TYPE("TAX")
PUBLIC("pub1")
? TYPE("PUB1"), pub1
RELEASE("pub1")
? TYPE("PUB1")
SET VOID OFF
PUBLIC y
? y
SET VOID ON
PUBLIC z
? z

PROCEDURE Inner
   PRIVATE("x")
   ? "inner x", x
   x := "inner"
   PRIVATE({"temp", "tax", "keep"})
   temp := 1
   tax := 2
   keep := 3
   RELEASE ALL LIKE t*
   ? TYPE("TEMP"), TYPE("TAX"), TYPE("KEEP"), total
   temp := 4
   RELEASE ALL EXCEPT k*
   ? TYPE("TEMP"), TYPE("KEEP"), TYPE("X")
   RETURN
