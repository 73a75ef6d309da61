* The Options menu: Flip/Swap and the display mode carry check marks, Screen 50x80 cannot
* be chosen, a letter never chooses the Flip/Swap check item, Enter on it takes its mark
* away, choosing CGA moves the mark and the colours; Left opens the Sets menu.
? "options menu"
