* EVAL runs a block with the further arguments as its parameters, in a level of its own;
* after WIPEBLOCK the variable's block is gone and EVAL of it is an error.
t := "{|x, y| x * 10 + y}"
b := &t
? EVAL(b, 4, 2)
t := "{|| PROCNAME()}"
? EVAL(&t)
? WIPEBLOCK(b)
? EVAL(b, 1, 2)
