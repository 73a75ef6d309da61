* Without a table in the current area BROWSE and DBEDIT return at once (DBEDIT with
* .F.); a user function named by DBEDIT that does not exist is error 49.
BROWSE
? "browse back", DBEDIT()
DBEDIT(0, 0, 5, 20, , "NOSUCHFN")
