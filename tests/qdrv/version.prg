* A driver built for another interface version is refused.
SET DBTYPE TO OLD DRIVER (GETENV("VOK_TEST_QDRV_V102"))
SET DBTYPE TO old
? "not reached"
