* With COMSPEC set, RUN runs COMSPEC -c TEXT: the wrapper logs what it was given.
RUN dir /w
? MEMOREAD("args.txt")
