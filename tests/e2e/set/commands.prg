* SET commands: what each stores, read back through SET(), with the clamps, the
* normalisations and the DATE keyword rules.
SET DATE TO AMERICAN
? "date american", SET("DATE"), SET("MARK")
SET CENTURY ON
? "century", DTOC(CTOD("03/14/2025"))
SET CENTURY OFF
SET DATE TO ger
? "date ger unchanged", SET("DATE")
SET DATE TO GERMANY
? "date germany", SET("DATE"), SET("MARK")
SET DATE TO ITALIAN
? "date italian", SET("DATE"), SET("MARK")
SET DATE TO
? "date empty", SET("DATE"), SET("MARK")
SET MARK TO
? "mark empty", SET("MARK")
SET EXACT ON
? "exact on", SET("EXACT")
SET EXACT ("off")
? "exact off text", SET("EXACT")
SET EXACT ("maybe")
? "exact unknown text", SET("EXACT")
SET DECIMALS TO 50
? "decimals 50", SET("DECIMALS")
SET DECIMALS TO
? "decimals omitted", SET("DECIMALS")
SET HOURS TO 13
? "hours 13", SET("HOURS")
SET HOURS TO 12
? "hours 12", SET("HOURS")
SET MESSAGE TO 99 CENTER
? "message 99", SET("MESSAGE"), SET("CENTER")
SET PATH TO a, b
? "path", SET("PATH")
SET DELIMITERS TO "["
? "delimiters one", SET("DELIMITERS TO")
SET DELIMITERS TO
? "delimiters empty", SET("DELIMITERS TO")
SET POINT TO ","
SET POINT TO ";"
SET POINT TO
? "point restored", SET("POINT")
SET POINT TO
? "point again", SET("POINT")
SET SEPARATOR TO "."
SET SEPARATOR TO
? "separator restored", SET("SEPARATOR")
SET CURRENCY TO
? "currency empty", "[" + SET("CURRENCY TO") + "]"
SET CURRENCY TO "EUR"
SET CURRENCY RIGHT
? "currency", SET("CURRENCY TO"), SET("CURRENCY")
SET DELMARK TO "#"
? "delmark", SET("DELMARK")
SET EPOCH TO 1950
? "epoch", SET("EPOCH")
SET BELL TO 440
? "bell", SET("BELL TO")
SET MARGIN TO 7
? "margin", SET("MARGIN")
SET DEFAULT TO "  sub  "
? "default", "[" + SET("DEFAULT") + "]"
SET DEFAULT TO
SET PRECEDENCE TO VARIABLES
? "precedence", SET("PRECEDENCE")
SET PRECEDENCE TO FIELDS
? "precedence", SET("PRECEDENCE")
SET PRINTER TO lpt2:
? "printer device", SET("PRINTER")
SET PRINTER TO out
? "printer file", SET("PRINTER")
SET CONFIRM ON
SET WRAP OFF
SET SOFTSEEK ON
? "switches", SET("CONFIRM"), SET("WRAP"), SET("NEAR"), SET("SOFTSEEK")
SET FIXED ON
? "fixed", SET("FIXED"), 1.5
