* A key script that ends while the debugger waits ends the run with error 95, never a hang.
? "one"
? "two"
