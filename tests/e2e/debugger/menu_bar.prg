* The menu bar: End in a pull-down goes to its last item; Right moves from menu to menu and
* opening Calls runs its window at once; Esc in a pull-down goes back to the bar, where End
* and Home go to the last and first menu and Down opens the pull-down.
? "menu bar"
