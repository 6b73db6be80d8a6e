# shellcheck shell=bash
# Sourced by the end-to-end scripts: signals only for processes the script started that still run.
#
# A process that has ended is reaped by bash at once, and its number is free for any other
# program: with 32768 numbers and a suite beside other builds, they come round within a minute
# or two, so a kill sent later by number may end a stranger (another test, another run's
# script). is_child PID is true while PID is a process of this shell's own (its parent is $$);
# stop_child PID [SIGNAL] sends SIGNAL (TERM unless given) only then.
is_child() { # pid
    local stat rest
    [ -n "$1" ] && read -r stat 2>/dev/null < "/proc/$1/stat" || return 1
    rest="${stat##*) }" # after the command name, which may hold spaces and parentheses
    set -- $rest        # state, parent, ...
    [ "$2" = "$$" ]
}
stop_child() { # pid [signal]
    is_child "$1" && kill -"${2:-TERM}" "$1" 2>/dev/null
}
