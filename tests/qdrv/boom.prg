* A driver that reports an error through the host while it opens a table.
SET DBTYPE TO TEST DRIVER (GETENV("VOK_TEST_QDRV"))
SET DBTYPE TO TEST
? "before"
USE boom
? "not reached"
