* A prompt's place is clamped to the screen and its text cut to 40 characters; a menu
* takes 100 prompts; a 101st prompt is error 33 "too many PROMPTs".
PRIVATE n := 1, i
@ 200, 200 PROMPT "Z"
@ 0, 0 PROMPT REPLICATE("a", 38) + "bcdefgh"
MENU TO n
@ 1, 0 SAY STR(n, 3)
FOR i := 1 TO 100
   @ 2, 0 PROMPT "P" + LTRIM(STR(i))
NEXT
MENU TO n
@ 3, 0 SAY STR(n, 3)
FOR i := 1 TO 101
   @ 4, 0 PROMPT "Q" + LTRIM(STR(i))
NEXT
