* The number built-ins through compiled calls: absolute value, integer part, rounding of
* halves, MOD by the sign of the divisor, the larger and smaller of numbers and dates,
* logarithms and roots with their domain limits, RAND seeding, STR and STRZERO widths,
* VAL, the binary conversions and the check digits. One case a line: a label, then the
* values; STR texts are shown between [ ].
? "abs int", ABS(-3), ABS(2.5), ABS(0), INT(-3.7), INT(3.7)
? "int big", INT(65535.9), INT(-65535.5)
? "round", ROUND(2.5, 0), ROUND(-2.5, 0), ROUND(1234.5678, 2), ROUND(1.25, 1.9)
? "round 2", ROUND(0.125, 2), ROUND(-0.5, 0), ROUND(7, 2)
? "mod", MOD(-7, 3), MOD(7, -3), MOD(7, 0), MOD(7.5, 2), MOD(6, 3)
? "sign", SIGN(-0.1), SIGN(0), SIGN(5)
? "vok min", VOK(3, 5), MIN(3, 5), VOK(-1, -2), MIN(2.5, 2.25)
? "dates", VOK(CTOD("01-01-2000"), CTOD("02-01-2000")), MIN(CTOD("01-01-2000"), CTOD("02-01-2000"))
? "log", LOG(0), LOG(-1), LOG(EXP(1)), LOG10(1000), LOG10(0)
? "sqrt exp", SQRT(16), SQRT(-4), SQRT(2), EXP(0)
? "rand", RAND(7) = RAND(7), RAND() = RAND(), RAND(7) >= 0, RAND(7) <= 32767
? "str", "[" + STR(123.456) + "]", "[" + STR(123.456, 10, 2) + "]", "[" + STR(-5, 4) + "]", "[" + STRZERO(-5, 4) + "]"
? "str 2", "[" + STR(12345, 3) + "]", "[" + STR(0.5, 5, 2) + "]", "[" + STR(1234567890123) + "]", "[" + STR(5, 0) + "]"
? "str 3", "[" + STR(5, 3, 5) + "]", "[" + STR(-12.5, 8, 1, "0") + "]", "[" + STR(-12.5, 8, 1, "") + "]", "[" + STR(2.5) + "]"
? "str 4", "[" + STR(32768) + "]", "[" + STR(0) + "]", "[" + STRZERO(12, 5) + "]", "[" + STR(3.14159, 8, 2) + "]"
? "str 5", "[" + STR(0.05, 6, 3) + "]", "[" + STR(-1234, 5) + "]", "[" + STR(-1234, 4) + "]", "[" + STR(99.96, 5, 1) + "]"
? "val", VAL("12.5"), VAL("abc"), VAL("  1e3"), VAL("-3.25xyz"), VAL("")
? "bin", BIN2I(I2BIN(-2)), BIN2W(I2BIN(-2)), BIN2L(L2BIN(16777217)), BIN2L(L2BIN(-100000))
? "bin 2", BIN2W(W2BIN(65535)), BIN2I(CHR(1) + CHR(1)), LEN(I2BIN(1)), LEN(L2BIN(1)), BIN2F(F2BIN(2.5))
? "check", MOD10("7992739871"), MOD10("799273987"), MOD11("123"), "[" + MOD10("abc") + "]", "[" + MOD11("x") + "]"
? "ebcdic", EBC2ASC(ASC2EBC("AZ09az")), ASC(ASC2EBC("A")), ASC(EBC2ASC(CHR(34)))
? "shown", 65535, 1000000000000000, -7.125
? "val 2", VAL("0x10"), VAL("inf"), VAL(" +7"), VAL("1.5e-1"), VAL(".5")
? "val 3", VAL("1,5")
? "mod 2", MOD(-7.5, 2), MOD(7, 7), MOD(-6, 3), MOD(6, -3)
? "bin 3", BIN2I(I2BIN(65536)), BIN2I(I2BIN(-32769)), BIN2I(CHR(255) + CHR(255)), BIN2W(CHR(255) + CHR(255))
? "bin 4", BIN2L(REPLICATE(CHR(255), 4))
? "check 2", MOD11("0"), MOD11("6"), MOD11("5"), MOD10("0"), MOD10("5")
? "misc", SQRT(0), LOG(1), EXP(1), LENNUM(-12.5), STR(-0.5)
