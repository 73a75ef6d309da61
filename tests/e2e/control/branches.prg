* IF/ELSEIF/ELSE and DO CASE/OTHERWISE: the branch taken for a table of inputs,
* statements before the first CASE, END closing both, and constructs inside each other.
FOR v = 1 TO 5
   IF v == 1
      ? v, "one"
   ELSEIF v == 2
      ? v, "two"
   ELSEIF v < 5
      ? v, "small"
   ELSE
      ? v, "big"
   ENDIF
NEXT
FOR v = 1 TO 4
   DO CASE
      w = v * 10
   CASE v == 1
      ? w, "first"
   CASE v == 2 .OR. v == 3
      IF v == 2
         ? w, "second"
      ELSE
         ? w, "third"
      END
   OTHERWISE
      ? w, "other"
   END
NEXT
DO CASE
CASE .F.
   ? "no"
ENDCASE
IF .F.
   ? "no"
ENDIF
? "done"
