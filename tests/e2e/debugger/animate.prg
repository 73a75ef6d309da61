* Animate steps line by line with the chosen pause (virtual clock): at speed 3 each of the
* three stops before the last line reads the clock waits 0.3 seconds; the position
* indicator shows "A".
t := SECONDS()
a := 1
a := 2
? "animated", ROUND(SECONDS() - t, 1)
