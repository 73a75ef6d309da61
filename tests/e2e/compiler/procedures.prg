* Procedures and functions of one file: the main procedure runs first and is
* named after the file, DO passes arguments, RETURN gives a function its value.
? "start"
DO greet WITH "world"
? shout("hi")
? "end"

PROCEDURE greet(who)
   ? "hello", who
RETURN

FUNCTION shout(s)
RETURN s + "!"
