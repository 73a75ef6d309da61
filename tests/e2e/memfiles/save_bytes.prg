* The bytes SAVE writes: a text AB and a small integer 5, then every kind and an array.
PRIVATE t := "AB", n := 5
SAVE TO pair ALL LIKE ?
Hex("PAIR.MEM")
PRIVATE kd := 1.5, kdt := CTOD("14/03/25"), kl := .T., kz := "", kb
DECLARE kb[3, 2]
kb[1, 1] := 1
kb[3, 2] := "x"
SAVE TO kinds ALL LIKE k*
Hex("KINDS.MEM")
SAVE TO none ALL LIKE QQQ*
? LEN(MEMOREAD("NONE.MEM"))

PROCEDURE Hex(f)
   LOCAL s := MEMOREAD(f), i, h := ""
   FOR i := 1 TO LEN(s)
      h := h + SUBSTR("0123456789ABCDEF", INT(ASC(SUBSTR(s, i, 1)) / 16) + 1, 1) + ;
           SUBSTR("0123456789ABCDEF", ASC(SUBSTR(s, i, 1)) % 16 + 1, 1) + " "
      IF LEN(h) >= 72
         ? h
         h := ""
      ENDIF
   NEXT
   ? h
   RETURN
