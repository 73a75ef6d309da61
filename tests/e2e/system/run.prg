* RUN and ! hand their text to the shell as it is: redirections, quotes and two blanks.
RUN echo x > f.txt
? MEMOREAD("f.txt")
! printf '%s' "a  b" > g.txt
? "[" + MEMOREAD("g.txt") + "]"
cmd := "echo from a variable > h.txt"
RUN (cmd)
? MEMOREAD("h.txt")
