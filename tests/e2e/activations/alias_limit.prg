* The 26th by-reference argument open at once is error 50, the 25th is not: each level hands
* two PRIVATEs of its own down by reference.
? Chain(1)

FUNCTION Chain(d)
PRIVATE v := d, w := -d
?? " " + LTRIM(STR(d))
Take(@v, @w)
RETURN d

PROCEDURE Take(r, s)
r := r + 1
Chain(r)
RETURN
