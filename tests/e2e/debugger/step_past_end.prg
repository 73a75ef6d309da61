* Step Into past the program's last RETURN does not stop in the companion module's
* procedures (USEREXIT): the program ends.
? "one"
RETURN
