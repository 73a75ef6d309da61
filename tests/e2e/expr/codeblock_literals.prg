* Code blocks with and without constants of their own are assigned like any value.
x := 5
b := {|| 1}
c := {|| 1 + 2}
d := {|| x * 3}
e := {|y| y}
? "assigned"
