* USE ... QUERY hands the query to the driver; a table the driver does not have opens nothing.
SET DBTYPE TO TEST DRIVER (GETENV("VOK_TEST_QDRV"))
USE people DBTYPE test QUERY "select * from people where age > 30"
? USED(), ALIAS(), RECCOUNT()
USE nothere DBTYPE test
? USED(), NETERR()
SET DBTYPE TO
? DBTYPE(), DBTYPE("DRIVER")
