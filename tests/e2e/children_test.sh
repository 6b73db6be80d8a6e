#!/usr/bin/env bash
# stop_child signals a process of the script's own while it runs, and never a process that
# holds a number the script once had: one that ended, or one that another program started.
set -u
. "$(dirname "$0")/children.sh"
failures=0
check() { # what, command...
    local what="$1"
    shift
    if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
# Whether the signal mask FIELD (SigBlk, SigPnd, ShdPnd) of a process holds TERM.
holds_term() { # field, pid
    local line
    line="$(grep "^$1:" "/proc/$2/status" 2>/dev/null)" || return 1
    (( 0x${line##*[[:space:]]} & (1 << (15 - 1)) ))
}
# The stranger blocks TERM, so a TERM sent to it stays pending: seen at once and for sure.
term_pending() { holds_term SigPnd "$1" || holds_term ShdPnd "$1"; }
untouched() { [ -e "/proc/$1/status" ] && ! term_pending "$1"; } # pid
not() { ! "$@"; }

sleep 60 &
own=$!
check "a running child is the script's own" is_child "$own"
check "stop_child ends a running child" stop_child "$own"
wait "$own"
check "  by the signal asked for (TERM)" test $? -eq 143

sleep 0 &
ended=$!
wait "$ended"
check "a child that ended is not the script's own" not is_child "$ended"
check "stop_child of a child that ended sends nothing" not stop_child "$ended"

# A stranger: started by a shell that has ended, as the number of an ended child would be
# held by another program's process.
folder="$(mktemp -d)"
ready="$folder/ready"
stranger="$(python3 -c 'import signal, sys, time
signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM])
open(sys.argv[1], "w").close()
time.sleep(60)' "$ready" > /dev/null 2>&1 < /dev/null & echo $!)"
for _ in $(seq 1000); do [ -e "$ready" ] && break; sleep 0.01; done
rm -rf "$folder"
check "the stranger blocks TERM" holds_term SigBlk "$stranger"
check "a stranger is not the script's own" not is_child "$stranger"
stop_child "$stranger"
check "stop_child sends a stranger nothing" untouched "$stranger"
kill -KILL "$stranger" 2>/dev/null

exit $((failures > 0))
