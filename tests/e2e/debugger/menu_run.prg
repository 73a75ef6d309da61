* The Run menu: Up from the first item goes round to the last, skipping the separator;
* Down goes round back; "p" with Go current chooses Speed, whose prompt takes one digit and
* ends when it is full; the menu remembers its item; Esc in the prompt changes nothing.
? "run menu"
