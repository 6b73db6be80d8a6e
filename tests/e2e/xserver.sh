# Sourced by the end-to-end scripts: a private X server for one run.
#
# start_xserver FOLDER starts Xvfb (1024x768, 96 dots per inch) with its files in FOLDER and
# exports DISPLAY; it returns 1 with the reason in XSERVER_ERROR when none can start.
# stop_xserver ends it. Needs Xvfb on PATH.
#
# The display number is a random high one: the low ones, and those around :99, are what
# xvfb-run -a, Xvfb's own -displayfd search (from :0) and people trying things by hand on this
# machine pick, and a stray client or a second server there breaks a run. A number already
# taken makes Xvfb stop at once, and another is tried. -noreset: the server must not reset
# when its last client goes (a program killed on purpose), or the next start may find it
# mid-reset and fail to connect.
XSERVER_PID=""
XSERVER_ERROR=""

_xserver_try() { # display number, folder
    : > "$2/xserver.display"
    Xvfb ":$1" -displayfd 5 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset \
        5>"$2/xserver.display" 2>"$2/xserver.log" &
    XSERVER_PID=$!
    local end=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$end" ]; do
        [ -s "$2/xserver.display" ] && return 0
        kill -0 "$XSERVER_PID" 2>/dev/null || break
        sleep 0.05
    done
    stop_xserver
    return 1
}

start_xserver() { # folder
    local _
    for _ in $(seq 20); do
        if _xserver_try $((1000 + RANDOM % 30000)) "$1"; then
            export DISPLAY=":$(cat "$1/xserver.display")"
            return 0
        fi
        grep -q -e 'already running' -e 'already active' "$1/xserver.log" || break
    done
    XSERVER_ERROR="Xvfb could not start: $(grep -v '^(EE) *$' "$1/xserver.log" | tail -n 1)"
    return 1
}

stop_xserver() {
    [ -n "$XSERVER_PID" ] || return 0
    stop_child "$XSERVER_PID"
    wait "$XSERVER_PID" 2>/dev/null
    XSERVER_PID=""
}
