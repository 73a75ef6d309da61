* vokrun.prg: the companion module of the runtime.
*
* The runtime looks these procedures up by name and calls them:
*   USERERROR  before the error screen, with six arguments: the error number, its
*              message, the operand text, the source name, the line and the procedure
*              name. Returning .F. ends the program without the error screen; any other
*              value shows it. This one always shows it.
*   USEREXIT   once, when the application ends. This one does nothing.
* An application that wants its own handling ships a module of its own under this name.

FUNCTION USERERROR
RETURN .T.

PROCEDURE USEREXIT
RETURN
