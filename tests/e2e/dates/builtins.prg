* The date and time built-ins under the virtual clock (2025-03-14 15:09:26, a Friday) and
* the start-up settings (DATE BRITISH with the mark "-", CENTURY off, HOURS 12, EPOCH
* 1900): today, reading and checking date texts, day and month names, the 12-hour time
* forms, elapsed times and date-times. One case a line: a label, then the values; texts
* that may be blank are shown between [ ].
? "today", DATE(), DTOS(DATE()), DOW(DATE()), CDOW(DATE()), CMONTH(DATE())
? "parts", DAY(DATE()), MONTH(DATE()), YEAR(DATE())
? "now", TIME(), SECS(TIME()), TTOC(DATETIME()), HOUR(DATETIME())
? "arith", DATE() + 30, DATE() - CTOD("01/01/2025"), DTOS(DATE() - 365)
? "ctod", DTOS(CTOD("15/03/01")), DTOC(CTOD("15/03/01")), DTOS(CTOD("29/02/1900")), DTOS(CTOD("01/01/0049"))
? "bad date", "[" + DTOS(CTOD("31/02/01")) + "]", "[" + DTOC(CTOD("31/02/01")) + "]", "[" + DTOC(CTOD("")) + "]"
? "stod", DTOS(STOD("010203")), "[" + DTOS(STOD("2001")) + "]", "[" + DTOS(STOD("")) + "]", DTOS(STOD("20240229"))
? "stod bad", "[" + DTOS(STOD("20230229")) + "]", "[" + DTOS(STOD("20241301")) + "]"
? "names", DOW(STOD("20010101")), CDOW(STOD("20010101")), CDOW(STOD("20010102")), CMONTH(STOD("20011201"))
? "dmy mdy", DMY(STOD("20010315")), "/", MDY(STOD("20010315"))
? "empty", DOW(CTOD("")), "[" + CDOW(CTOD("")) + "]", "[" + CMONTH(CTOD("")) + "]", YEAR(CTOD("")), DAY(CTOD(""))
? "tstring", TSTRING(3661), TSTRING(0), TSTRING(46800), TSTRING(43200)
? "ampm", AMPM("13:05:00"), AMPM("00:30:00"), AMPM("24:00:00"), "[" + AMPM("25:00:00") + "]", AMPM("12:00:00")
? "secs", SECS("01:05:09 pm"), SECS("13:05:09"), SECS("12:00:00 am"), SECS("12:30:00 pm")
? "elaptime", ELAPTIME("11:00:00 pm", "01:00:00 am"), "[" + ELAPTIME("13:00:00", "02:00:00 pm") + "]", ELAPTIME("09:00:00 am", "09:30:15 am")
? "days", DAYS(200000), DAYS(86399), DAYS(86400)
t := CTOT("15/03/2001 10:30:00PM")
? "ctot", TTOC(t), HOUR(t), MINUTE(t), SEC(t)
? "ctot 2", "[" + TTOC(CTOT("10:30 PM")) + "]", "[" + TTOC(CTOT("")) + "]", TTOC(CTOT("01/02/2003"))
? "dtot", TTOC(DTOT(STOD("20010315"))), "[" + TTOC(DTOT(CTOD(""))) + "]"
? "ctod 2", DTOS(CTOD("1.2.3")), DTOS(CTOD("15/3/2001")), "[" + DTOS(CTOD("abc")) + "]", DTOS(CTOD("31/12/99")), "[" + DTOS(CTOD("29/02/01")) + "]"
? "day 0", "[" + DTOS(STOD("00010101") - 1) + "]", "[" + DTOS(STOD("00010101") - 5) + "]", DTOS(STOD("00010101") + 1), DTOC(STOD("20010305"))
? "time 2", SECS("24:00:00"), TSTRING(86399), TSTRING(-5), ELAPTIME("10:00:00 am", "10:00:00 am")
? "ctot 3", TTOC(CTOT("15/03/2001 10:30:00")), "[" + TTOC(CTOT("10:30:15")) + "]", HOUR(CTOT("23:59:59"))
* The first day of year 1 has the day key 0, which is also the key of the empty date.
? "dtot 2", "[" + TTOC(DTOT(STOD("00010101"))) + "]", TTOC(DTOT(STOD("00010102")))
