* TRANSFORM: one line per case, the result between bars, for numbers (templates,
* functions, overflow stars, fills, separators, currency), texts, logicals and dates.
LOCAL xNil
T(3.14159, "999.99")
T(1234.5, "999.99")
T(-5, "999.99")
T(-5, "9")
T(0, "@Z 999")
T(5, "@C 999")
T(-5, "@C 999")
T(-5, "@X 999")
T(5, "@X 999")
T(-5, "@( 999")
T(-5, "@) 999")
T(-5, "@L 999")
T(-5, "@)L 999")
T(42, "@L 99999")
T(1234.5, "@E 999,999.99")
T(1234567.891, "999,999,999.99")
T(12.5, "999,999.99")
T(-1234, "9,999")
T(12345, "9,999")
T(5, "$999.99")
T(5, "*999.99")
T(1234.5, "$999.99")
T(5, "@B 999")
T(-5, "@B 999")
T(5, "@$ 999")
T(0.5, "999.99")
T(2.675, "9.99")
T(7, "99/99")
T(1234, "99/99")
T(3.25, "99.9-9")
T(5, "")
T(-5.25, "")
T(65535, "")
T(1.005, "@Z 9.99")
T("123456", "@R (99) 99-99")
T("123456", "(99) 99-99")
T("123", "@R (999)")
T("abc", "@!")
T("abc", "!!!")
T("abc", "xxx")
T("ABC", "@&")
T("aBc", "&&&")
T("a b c", "@T")
T(" ab  ", "@I")
T("ab   ", "@J")
T("abcdef", "XX")
T("ab", "XXXX")
T("abc", "")
T("abcdefgh", "@S5")
T("abc", "@S5")
T("abc", "@! X-X")
T("abc", "@R! X-X")
? "log", "|" + TRANSFORM(.T., "Y") + "|" + TRANSFORM(.F., "Y") + "|" + TRANSFORM(.T., "") + "|" + ;
  TRANSFORM(.F., "&") + "|" + TRANSFORM(.T., "@&") + "|"
SET DATE TO AMERICAN
? "date", "|" + TRANSFORM(CTOD("03/14/2025"), "") + "|" + TRANSFORM(CTOD("03/14/2025"), "@E") + "|" + ;
  DTOC(CTOD("03/14/2025")) + "|"
? "nil", "|" + TRANSFORM(xNil, "999") + "|", "one argument", "|" + TRANSFORM(12) + "|"
SET DECIMALS TO 0
? "decimals 0", "|" + TRANSFORM(12) + "|"
SET DECIMALS TO 4
? "decimals 4", "|" + TRANSFORM(12) + "|"
SET DECIMALS TO 2
SET CURRENCY TO "R$"
? "currency left", "|" + TRANSFORM(5, "@$ 999") + "|"
SET CURRENCY RIGHT
? "currency right", "|" + TRANSFORM(5, "@$ 999") + "|"
SET POINT TO ","
SET SEPARATOR TO "."
? "point comma", "|" + TRANSFORM(1234.5, "9,999.99") + "|"

PROCEDURE T(xValue, cPicture)
? "[" + cPicture + "]", "|" + TRANSFORM(xValue, cPicture) + "|"
RETURN
