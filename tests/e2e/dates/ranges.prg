* Dates over ranges: the days around the end of February in a leap year, in 2100 (every
* fourth year leaps) and in 2023, a week of day numbers and names, the months' names
* and the days between dates.
? "leap 2024"
FOR k := 0 TO 3
   ?? " " + DTOS(STOD("20240227") + k)
NEXT
? "leap 2100"
FOR k := 0 TO 3
   ?? " " + DTOS(STOD("21000227") + k)
NEXT
? "no leap"
FOR k := 0 TO 3
   ?? " " + DTOS(STOD("20230227") + k)
NEXT
? "back"
FOR k := 0 TO 3
   ?? " " + DTOS(STOD("20240301") - k)
NEXT
? "week"
FOR k := 0 TO 6
   ?? " " + LTRIM(STR(DOW(STOD("20010107") + k))) + CDOW(STOD("20010107") + k)
NEXT
? "months"
FOR m := 1 TO 12
   ?? " " + LEFT(CMONTH(STOD("2001" + STRZERO(m, 2) + "01")), 3)
NEXT
? "between"
? STOD("20250101") - STOD("20240101"), STOD("20240101") - STOD("20230101"), STOD("20010101") - STOD("20000101")
? "year end", DTOS(STOD("20241231") + 1), DTOS(STOD("20250101") - 1), DTOS(STOD("19991231") + 1)
