#!/usr/bin/env bash
# For maintainers, not the test suite: runs Quillet under the Orca screen reader and checks what
# Orca says, from its debug log (every utterance is logged there as SPEECH OUTPUT, with or
# without a speech server):
#   - Ctrl+C on a selection: "Copied selection to clipboard."
#   - Ctrl+X on a selection: "Cut selection to clipboard."
#   - the file changed by another program: the reload bar is spoken as a notification;
#   - Ctrl+A on a 50 MB document: how long until Orca says "entire document selected", and
#     Orca's peak memory (target: at most 1 s and 300 MB).
# Everything runs in a private X server, session bus and accessibility bus, with HOME and the
# XDG folders in a temporary folder; every process it starts is stopped by its pid at the end.
#
# Needs: orca at-spi2-core python3-pyatspi xvfb xdotool dbus-daemon, and a built Quillet
# (./run.sh or tools/setup.sh builds it). Usage: tools/orca_check.sh [SIZE_MB] (50 by default).
# Prints one line per check and exits 1 when one fails.
set -uo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quillet="$top/build/src/app/quillet"
size_mb="${1:-50}"

missing=()
for c in orca Xvfb xdotool dbus-daemon /usr/libexec/at-spi-bus-launcher "$quillet"; do
    command -v "$c" >/dev/null || missing+=("$c")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "missing: ${missing[*]}" >&2
    echo "apt-get install orca at-spi2-core python3-pyatspi xvfb xdotool dbus-daemon; tools/setup.sh" >&2
    exit 2
fi

source "$top/tests/e2e/children.sh"
source "$top/tests/e2e/xserver.sh"
source "$top/tests/e2e/sessionbus.sh"

work="$(mktemp -d)"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_STATE_HOME="$work/home/.local/state" XDG_CACHE_HOME="$work/home/.cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/prefs" && chmod 700 "$XDG_RUNTIME_DIR"
export TZ=UTC # Orca's log stamps are local time
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset QT_QPA_PLATFORM

atspi_pid="" orca_pid="" quillet_pid=""
cleanup() {
    for p in "$quillet_pid" "$orca_pid" "$atspi_pid"; do
        [ -n "$p" ] && stop_child "$p" && wait "$p" 2>/dev/null
    done
    stop_session_bus
    stop_xserver
    rm -rf "$work"
}
trap cleanup EXIT

start_xserver "$work" || { echo "$XSERVER_ERROR" >&2; exit 2; }
start_session_bus
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
atspi_pid=$!

log="$work/orca.log"
# Orca writes its log through a buffer; line by line, the script can wait on what it says.
/usr/bin/python3 - -u "$work/prefs" --debug-file "$log" >"$work/orca.out" 2>&1 <<'PY' &
import builtins, runpy, sys
_open = builtins.open
def line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    if "w" in mode and buffering == -1:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)
builtins.open = line_buffered
sys.argv = ["orca"] + sys.argv[1:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
PY
orca_pid=$!

# Waits up to $2 seconds for the log, from line $1 on, to hold the fixed string $3.
said_since() { # from-line seconds text
    local end=$((SECONDS + $2))
    while [ "$SECONDS" -le "$end" ]; do
        tail -n +"$1" "$log" 2>/dev/null | grep -F -q -- "$3" && return 0
        sleep 0.1
    done
    return 1
}
lines() { wc -l <"$log" 2>/dev/null || echo 0; }
failed=0
check() { # name from-line seconds text
    if said_since "$2" "$3" "$4"; then echo "ok: $1"; else echo "FAIL: $1 (Orca did not say \"$4\")"; failed=1; fi
}
# A modifier held as a person holds it: Orca judges a change by the keys down when it sees it.
chord() { # modifier key
    xdotool keydown "$1"; sleep 0.1; xdotool key "$2"; sleep 0.4; xdotool keyup "$1"
}

said_since 1 60 "SPEECH OUTPUT: 'Screen reader on.'" || { echo "Orca did not start" >&2; exit 2; }

# Starts Quillet on FILE and waits for its window: sets quillet_pid and window.
start_quillet() {
    "$quillet" "$1" >"$work/quillet.log" 2>&1 &
    quillet_pid=$!
    window=""
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --name '^Quillet' 2>/dev/null | head -n 1)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "Quillet did not show a window" >&2; exit 2; }
}

doc="$work/doc.txt"
printf 'hello world\r\nsecond line\r\n' >"$doc"
start_quillet "$doc"
from=$(lines)
xdotool windowfocus "$window"
said_since "$from" 30 "SPEECH OUTPUT: 'hello world.'" || { echo "Orca did not reach the text" >&2; exit 2; }

from=$(lines); chord ctrl a
said_since "$from" 10 "entire document selected"
from=$(lines); chord ctrl c
check "Copy" "$from" 10 "Copied selection to clipboard."
from=$(lines); chord ctrl x
check "Cut" "$from" 10 "Cut selection to clipboard."
chord ctrl z
sleep 1
from=$(lines)
printf 'changed by another program\r\n' >"$doc"
check "reload bar" "$from" 15 "SPEECH OUTPUT: 'notification \"doc.txt\" was changed by another program."

# Ctrl+A on a large document, timed from the key to Orca's words; Orca's peak memory after.
big="$work/big.txt"
line='Alpha beta. Gamma delta'
/usr/bin/python3 -c "import sys; l=b'$line\r\n'; sys.stdout.buffer.write(l * ($size_mb * 1024 * 1024 // len(l)))" >"$big"
stop_child "$quillet_pid"; wait "$quillet_pid" 2>/dev/null
start_quillet "$big"
from=$(lines)
xdotool windowfocus "$window"
said_since "$from" 120 "SPEECH OUTPUT: '$line.'" || { echo "Orca did not reach the large text" >&2; exit 2; }
sleep 2
before_kb=$(awk '/VmRSS/ {print $2}' "/proc/$orca_pid/status")
from=$(lines)
start=$(date +%s.%N)
chord ctrl a
if said_since "$from" 600 "SPEECH OUTPUT: 'entire document selected'"; then
    stamp=$(tail -n +"$from" "$log" | grep -F "SPEECH OUTPUT: 'entire document selected'" | head -n 1 | cut -c1-15)
    spoken=$(date -u -d "$(date -u +%F) $stamp" +%s.%N)
    peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$orca_pid/status")
    seconds=$(awk -v a="$start" -v b="$spoken" 'BEGIN { printf "%.2f", b - a }')
    verdict=ok
    awk -v s="$seconds" -v m="$peak_kb" 'BEGIN { exit !(s <= 1.0 && m <= 300 * 1024) }' || { verdict=FAIL; failed=1; }
    echo "$verdict: Ctrl+A on $size_mb MB: spoken after $seconds s; Orca at $((before_kb / 1024)) MB before, peak $((peak_kb / 1024)) MB"
else
    echo "FAIL: Ctrl+A on $size_mb MB: nothing said in 600 s"
    failed=1
fi
exit "$failed"
