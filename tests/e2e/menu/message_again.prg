* A menu shown again on the message row of an earlier menu blanks the whole of the longer
* message that menu left there, even when its own messages are shorter.
PRIVATE n := 1
SET MESSAGE TO 10
CLEAR
@ 1, 2 PROMPT "Invoices" MESSAGE "Invoices of the month to come"
@ 2, 2 PROMPT "Quit" MESSAGE "Leave"
MENU TO n
@ 1, 2 PROMPT "Overview" MESSAGE "Totals"
@ 2, 2 PROMPT "Quit" MESSAGE "Leave"
MENU TO n
@ 12, 0 SAY "chose " + LTRIM(STR(n))
