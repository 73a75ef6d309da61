* A RANGE bound of another type than the field's is error 8 "type conflict".
SET SCOREBOARD OFF
PRIVATE n
n := 0
@ 1, 0 GET n RANGE "a", 10
READ
