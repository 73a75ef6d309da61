#!/usr/bin/env bash
# A headless run ended from outside by SIGTERM, SIGHUP or SIGQUIT still writes the rows it
# held back for the final screen, and then ends by that signal.
#
#   signal_check.sh VOKRUN VOK
#
# The program prints two rows, makes a file to say it got that far, and loops; the signal
# is sent once the file is there.
set -u
vokrun=$1
vok=${2:-}
. "$(dirname "$0")/../lib.sh"
need_compiler
make_work signal
printf '%s\n' '? "first row"' '? "second row"' 'MEMOWRIT("started.txt", "yes")' \
  'DO WHILE .T.' 'ENDDO' > loop.prg
"$vok" loop.prg > compile.log 2>&1 || { echo "compiling failed:"; cat compile.log; exit 1; }
headless
ulimit -c 0
want=$(printf '\nfirst row\nsecond row\n')
failed=0
for case in TERM:15 HUP:1 QUIT:3; do
  sig=${case%:*} number=${case#*:}
  rm -f started.txt out.txt
  # (A shell starts background commands with SIGQUIT ignored; the run gets it back.)
  (trap - QUIT; exec "$vokrun" -q loop < /dev/null > out.txt 2> err.txt) &
  pid=$!
  # Bounded: the program gets there in milliseconds.
  for _ in $(seq 1 400); do
    [ -f started.txt ] && break
    sleep 0.05
  done
  kill -s "$sig" "$pid"
  wait "$pid" 2> /dev/null
  status=$?
  got=$(tr -d '\r' < out.txt)
  if [ "$got" != "$want" ]; then
    echo "SIG$sig: the held-back rows were not written:"; cat out.txt; failed=1
  fi
  if [ "$status" -ne $((128 + number)) ]; then
    echo "SIG$sig: exit status $status, not the signal's"; cat err.txt; failed=1
  fi
done
exit $failed
