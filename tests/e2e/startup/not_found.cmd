NoSuch
