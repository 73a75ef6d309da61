* A DBTYPE whose driver library does not exist: error 200 with its name.
SET DBTYPE TO foxpro
? "not reached"
