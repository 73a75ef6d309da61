* Operators through compiled code: integer sums, differences and products at the
* boundaries where they turn into doubles, division, remainder and power, text
* concatenation and subtraction, comparisons of texts, numbers, logicals and dates,
* the logical operators, increments and compound assignments. One case a line: a
* label, then the values. SET DECIMALS is 2, so every number shows two decimals.
? "add 200+100", 200 + 100
? "add 32767+1", 32767 + 1
? "add 32767+32767", 32767 + 32767
? "add 40000+30000", 40000 + 30000
? "add 65535+1", 65535 + 1
? "sub 5-5", 5 - 5
? "sub 3-5", 3 - 5
? "sub 0-1", 0 - 1
? "sub 70000-69999", 70000 - 69999
? "mul 255*255", 255 * 255
? "mul 255*256", 255 * 256
? "mul 300*300", 300 * 300
? "mul 256*256", 256 * 256
? "mul 1.5*4", 1.5 * 4
? "div 7/2", 7 / 2
? "div 8/2", 8 / 2
? "div 1/3 2/3", 1 / 3, 2 / 3
? "div 65535/5", 65535 / 5
? "rem", 10 % 3, -7 % 3, 7 % -3, 7.5 % 2
? "pow", 2 ^ 10, 2 ** 3, 2 ^ 3 ^ 2, 4 ^ 0.5
? "neg", -5, - -5, -(2 + 3)
? "prec", 2 + 3 * 4, (2 + 3) * 4, 10 - 2 - 3, 100 / 10 / 2
? "half", 0.125, 0.375, -0.125, 2.5 * 1
? "big", 123456789012.5
? "txt +", "ab" + "cd" + ""
? "txt -", "[" + ("ab  " - "cd") + "]", LEN("ab  " - "cd")
? "txt |", "a" | 1, 1 | .T., CTOD("15/03/01") | "x"
? "txt $", "ab" $ "xaby", "ba" $ "xaby", "y" $ "xaby"
? "eq", "abc" = "ab", "ab" = "abc", "abc" = "", "" = "abc"
? "ne", "abc" <> "ab", "ab" # "abc", "ab" != "ab"
? "lt", "ab" < "abc", "abc" < "ab", "abd" < "abc", "a" < "B"
? "gt", "abc" > "ab", "abc" >= "ab", "b" > "abc", "B" > "a"
? "le", "ab" <= "abc", "abc" <= "abd"
? "exact", "abc" == "ab", "ab" == "ab ", "ab" == "ab", "" == ""
? "num cmp", 65535 > 32768, 1 = 1.0, 0.1 + 0.2 = 0.3, -1 < 0, 2 >= 2
? "log cmp", .T. = .T., .T. <> .F., .F. = .T.
? "and/or", .T. .AND. .F., .T. .OR. .F., .F. .OR. .F., .T. .AND. .T.
? "not", .NOT. .T., !.F., !.T. .OR. .T.
? "or first", .T. .OR. .F. .AND. .F., .F. .AND. .F. .OR. .T.
d := CTOD("28-02-2024")
? "date +", d + 1, DTOS(d + 1), DTOS(d + 2), DTOS(CTOD("28-02-2100") + 1)
? "date -", CTOD("01-03-2024") - CTOD("28-02-2024"), CTOD("01-01-2025") - 1
? "date +frac", DTOS(d + 1.9), DTOS(d - 1.9), DTOS(d + 366)
? "date cmp", CTOD("") = CTOD(""), CTOD("") < CTOD("01-01-1900"), d > CTOD("27-02-2024")
x := 65535
y := x++
? "x++", y, x
x := 255
x++
? "255++", x
x := 0
x--
? "0--", x
x := 5
* The items of a list are evaluated from the last to the first.
? "order", ++x, x, --x, x
s := "ab"
s += "c"
s := s + "d"
? "s+=", s
n := 10
n -= 3
? "n-=", n
n *= 2
? "n*=", n
n /= 4
? "n/=", n
n %= 2
? "n%=", n
n ^= 2
? "n^=", n
