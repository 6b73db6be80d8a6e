#!/usr/bin/env bash
# A Unix file under a real X server, as a user edits one: a shell script opened through the file
# dialog, lines added with real keys and a line pasted, saved with Ctrl+S; its bytes keep LF
# only, and it still runs. Then UnWebPagify (Ctrl+W) takes the leading spaces of every line,
# and Format > Line Ends > CRLF, then As Read, writes CR LF and then LF again. The status bar
# is kept as screenshots in the output folder.
# Usage: run_lineends_e2e.sh QUILLET OUTPUT-FOLDER. Exits 77 (SKIP) with the reason when no X
# server can be started here.
set -u
app="$1"
out="$2"
top="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$out"

quillet=""
stop_app() { stop_child "$quillet"; }
. "$top/tests/e2e/session.sh"
start_session Xvfb xdotool xclip import

fail() {
    echo "FAIL: $*"
    app_state "$quillet"
    keep_screen lineends-failure.png
    [ -f "$script" ] && od -c "$script" | head -n 12
    exit 1
}
shown() { local id; id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)"; [ -n "$id" ] && echo "$id"; }
window() { until_ok shown "$1" >/dev/null && shown "$1"; }
none_named() { [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }
gone() { until_ok none_named "$1"; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
take_focus() { has_focus "$1" || { xdotool windowfocus "$1" 2>/dev/null; has_focus "$1"; }; }
focus() { until_ok take_focus "$1"; }
refocus() { focus "$main" || fail "the main window did not get the focus back"; }
holds() { until_ok cmp -s "$1" "$2"; }
picture() { sleep 0.3; window_picture "$main" "$out/$1" || fail "no screenshot $1"; }

script="$work/hello.sh"
printf '#!/bin/sh\n  echo one\n' > "$script"

step "start, open the LF file through the file dialog"
env -u QT_QPA_PLATFORM HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_STATE_HOME="$work/.local/state" \
    XDG_DATA_HOME="$work/.local/share" XDG_CACHE_HOME="$work/.cache" XDG_RUNTIME_DIR="$work" \
    QT_QPA_PLATFORM=xcb "$app" >"$out/quillet-lineends.log" 2>&1 &
quillet=$!
main="$(window Quillet)" || fail "the main window did not appear"
refocus
keys ctrl+o
open="$(window Open)" || fail "no Open dialog"
focus "$open" || fail "the Open dialog did not get the focus"
keys ctrl+a
typed "$script"
keys Return
gone Open || fail "the Open dialog stayed"
refocus

step "add lines with real keys and paste one, Ctrl+S: LF only, and the script runs"
keys ctrl+End
typed "   echo two"
keys Return
typed "echo three"
keys Return
# A line copied from a Windows text: CR LF, which the file's own LF replaces on Save.
printf 'echo four\r\n' | xclip -selection clipboard -i
until_ok test "$(xclip -o -selection clipboard 2>/dev/null | od -An -c | tr -d ' \n')" = 'echofour\r\n' ||
    fail "xclip did not take the clipboard"
keys ctrl+v ctrl+s
printf '#!/bin/sh\n  echo one\n   echo two\necho three\necho four\n' > "$work/expected"
holds "$script" "$work/expected" || fail "the saved script is not LF only"
picture lineends-lf.png
[ "$(sh "$script")" = "$(printf 'one\ntwo\nthree\nfour')" ] || fail "the saved script does not run"

step "UnWebPagify (Ctrl+W) takes the leading spaces of every line"
keys ctrl+w ctrl+s
printf '#!/bin/sh\necho one\necho two\necho three\necho four\n' > "$work/expected"
holds "$script" "$work/expected" || fail "UnWebPagify left leading spaces"

step "Line Ends > CRLF writes CR LF; As Read again writes LF"
keys alt+f f l c ctrl+s
printf '#!/bin/sh\r\necho one\r\necho two\r\necho three\r\necho four\r\n' > "$work/expected.crlf"
holds "$script" "$work/expected.crlf" || fail "Line Ends > CRLF did not write CR LF"
picture lineends-crlf.png
keys alt+f f l a ctrl+s
holds "$script" "$work/expected" || fail "Line Ends > As Read did not go back to LF"
picture lineends-as-read.png

step "Exit"
keys ctrl+q
ended() { ! kill -0 "$quillet" 2>/dev/null; }
until_ok ended || fail "Quillet did not end after Exit"
quillet=""
echo "PASS: line ends end to end"
