#!/usr/bin/env bash
# Copy of 50 MB to another program: Quillet under a private X server opens 50 MB of 80-column
# text, Select All and Copy are pressed, and a second X client (xclip) reads the clipboard; the
# time is from the request to the last byte, with the bytes counted. Five rounds, median. Then the
# same bytes offered by xclip itself and read the same way: what the X server's transfer costs
# between two plain clients, the floor that Quillet's copy is beside.
# Usage: bench/clipboard_to_x.sh [QUILLET]   (default: build/src/app/quillet)
# Exits 77 when no X server can be started here.
set -u
top="$(cd "$(dirname "$0")/.." && pwd)"
app="${1:-$top/build/src/app/quillet}"
quillet=""
stop_app() { stop_child "$quillet"; }
. "$top/tests/e2e/session.sh"
start_session Xvfb xdotool xclip python3

python3 - "$work/50.txt" <<'PY'
import sys
line = b"The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.  \r\n"
size = 50 * 1024 * 1024
open(sys.argv[1], "wb").write(line * (size // len(line)))  # whole lines: copied as they are
PY
env -u QT_QPA_PLATFORM HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_STATE_HOME="$work/.local/state" \
    XDG_DATA_HOME="$work/.local/share" XDG_CACHE_HOME="$work/.cache" XDG_RUNTIME_DIR="$work" \
    QT_QPA_PLATFORM=xcb "$app" --new-instance "$work/50.txt" >"$work/quillet.log" 2>&1 &
quillet=$!
shown() { xdotool search --onlyvisible --name '^Quillet$' >/dev/null 2>&1; }
until_ok shown || { echo "FAIL: the main window did not appear"; exit 1; }
main="$(xdotool search --onlyvisible --name '^Quillet$' | head -n 1)"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
sleep 1 # the open of the command line's file has ended
want=$(( $(stat -c %s "$work/50.txt") ))
times=()
for round in 1 2 3 4 5; do
    xdotool key --delay 40 ctrl+a ctrl+c
    sleep 0.5 # the copy is made; the reading is what is measured
    start=$(date +%s%N)
    got=$(xclip -o -selection clipboard | wc -c)
    end=$(date +%s%N)
    [ "$got" -eq "$want" ] || { echo "FAIL: the clipboard held $got bytes, not $want"; exit 1; }
    times+=($(( (end - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "Clipboard/50MB/xclip: median ${sorted[2]} ms (rounds: ${times[*]} ms), $want bytes"

floor=()
for round in 1 2 3 4 5; do
    xclip -i -selection clipboard -quiet <"$work/50.txt" >/dev/null 2>&1 &
    owner=$!
    sleep 1 # xclip has read the file and owns the clipboard
    start=$(date +%s%N)
    got=$(xclip -o -selection clipboard | wc -c)
    end=$(date +%s%N)
    stop_child "$owner"
    wait "$owner" 2>/dev/null
    [ "$got" -eq "$want" ] || { echo "FAIL: xclip's clipboard held $got bytes, not $want"; exit 1; }
    floor+=($(( (end - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${floor[@]}" | sort -n))
echo "Clipboard/50MB/xclip-to-xclip: median ${sorted[2]} ms (rounds: ${floor[*]} ms)"
