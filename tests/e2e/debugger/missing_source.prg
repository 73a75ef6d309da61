* File Open of a source that does not exist: the message on the status line, an empty
* window, and the run goes on with F5.
? "before"
? "the message was shown:", "File not Found..." + SPACE(20) $ MEMOREAD("screen.txt")
