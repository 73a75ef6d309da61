* Array lengths by level (the whole array: its first dimension; a row: the next one), and
* a row assigned to a variable: a copy of its values, the array left whole. A whole array
* assigned moves.
DECLARE grid[3, 4]
FOR i := 1 TO 3
   FOR j := 1 TO 4
      grid[i, j] := i * 10 + j
   NEXT
NEXT
? "lengths", LEN(grid), LEN(grid[1]), LEN(grid[3])
DECLARE cube[2, 3, 5]
? "cube", LEN(cube), LEN(cube[2]), LEN(cube[2, 3])
DECLARE line[7]
? "line", LEN(line)
r := grid[2]
? "row", LEN(r), r[1], r[4]
? "grid whole", LEN(grid), grid[1, 1], grid[2, 3], grid[3, 4]
r[1] := 99
? "copy", r[1], grid[2, 1]
grid := grid[3]
? "self", LEN(grid), grid[1], grid[4]
b := line
? "moved", LEN(b), TYPE("line")
DECLARE names[2, 2]
names[1, 1] := "a text long enough to be kept outside the element"
names[1, 2] := "short"
n := names[1]
n[1] := "changed"
n := 0
? "texts", names[1, 1], names[1, 2], TYPE("n")
