# shellcheck shell=bash
# Sourced by the end-to-end scripts: what each run starts with, and the helpers they all use.
#
# start_session TOOL... skips the run (exit 77, with the reason) when a tool is not installed,
# makes a temporary folder $work, and starts a private X server (see xserver.sh; exit 77 when
# none can start) and a private session bus (see sessionbus.sh). When the script ends, stop_app
# (if the script defines one: it ends what the script started) runs, then the bus and the server
# are stopped and $work removed. Also sources readback.sh and children.sh (stop_child).
# $out must name the folder for logs and screenshots.
. "$(dirname "${BASH_SOURCE[0]}")/children.sh"
. "$(dirname "${BASH_SOURCE[0]}")/xserver.sh"
. "$(dirname "${BASH_SOURCE[0]}")/sessionbus.sh"
. "$(dirname "${BASH_SOURCE[0]}")/readback.sh"

start_session() { # tools...
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
    work="$(mktemp -d)"
    trap _end_session EXIT
    start_session_bus
    start_xserver "$work" || { echo "SKIP: $XSERVER_ERROR"; exit 77; }
}
_end_session() {
    if declare -F stop_app >/dev/null; then stop_app; fi
    stop_session_bus
    stop_xserver
    rm -rf "$work"
}

step() { echo "--- $*"; }
# Keeps a picture of the whole screen as $out/NAME, where import is installed.
keep_screen() { # name
    command -v import >/dev/null && import -window root "$out/$1" 2>/dev/null &&
        echo "(screen kept in $out/$1)"
}

# Keeps a picture of one window as FILE. import waits for ever for a window that is gone (a
# program that crashed), so it is given $limit seconds; 1 when no picture was taken.
window_picture() { # window id, file
    timeout "$limit" import -window "$1" "$2"
}
# Prints how a program this script started stands, for a failure message: a crash shows as its
# signal here rather than as the next step's wait running out.
app_state() { # pid
    [ -n "$1" ] || return 0
    if is_child "$1"; then
        echo "(Quillet is still running)"
    else
        wait "$1" 2>/dev/null
        echo "(Quillet has ended with status $?)"
    fi
}

# Generous limits: the suite runs beside other builds, and a wait costs only as long as it takes.
limit=30
# Runs a command every 50 ms until it succeeds (0) or $limit seconds pass (1).
until_ok() {
    local end=$((SECONDS + limit))
    while :; do
        "$@" && return 0
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.05
    done
}
keys() { xdotool key --delay 40 "$@"; }
typed() { xdotool type --delay 15 "$1"; }
