#!/usr/bin/env bash
# The view under a real X server: line numbers, white space, zoom and word wrap shown as a user sees them
# (screenshots kept in the output folder), and the X11 selection with real clicks: a triple
# click selects a line, what is selected is PRIMARY for another program (xclip), and a middle
# click pastes PRIMARY where it was clicked, undone by Undo.
# Usage: run_view_e2e.sh QUILLET OUTPUT-FOLDER. Exits 77 (SKIP) with the reason when no X server
# can be started here.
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
    keep_screen view-failure.png
    exit 1
}
shown() { local id; id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)"; [ -n "$id" ] && echo "$id"; }
window() { until_ok shown "$1" >/dev/null && shown "$1"; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
take_focus() { has_focus "$1" || { xdotool windowfocus "$1" 2>/dev/null; has_focus "$1"; }; }
focus() { until_ok take_focus "$1"; }
refocus() { focus "$main" || fail "the main window did not get the focus back"; }
primary_is() { [ "$(xclip -o -selection primary 2>/dev/null)" = "$1" ]; }
holds() { until_ok cmp -s "$1" "$2"; }
picture() { sleep 0.3; window_picture "$main" "$out/$1" || fail "no screenshot $1"; }

doc="$work/view.txt"
step "start"
env -u QT_QPA_PLATFORM HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_STATE_HOME="$work/.local/state" \
    XDG_DATA_HOME="$work/.local/share" XDG_CACHE_HOME="$work/.cache" XDG_RUNTIME_DIR="$work" \
    QT_QPA_PLATFORM=xcb "$app" >"$out/quillet-view.log" 2>&1 &
quillet=$!
main="$(window Quillet)" || fail "the main window did not appear"
refocus
typed "alpha beta gamma"
keys Return
typed "	tabbed line"
keys Return
typed "third line"
keys alt+f a
save="$(window "Save As")" || fail "no Save As dialog"
focus "$save" || fail "the Save As dialog did not get the focus"
keys ctrl+a
typed "$doc"
keys Return
printf 'alpha beta gamma\r\n\ttabbed line\r\nthird line\r\n' > "$work/expected"
holds "$doc" "$work/expected" || fail "the saved file does not hold the typed text"
refocus

step "line numbers, white space and zoom, each in a screenshot"
picture view-plain.png
keys ctrl+shift+l
picture view-line-numbers.png
keys alt+f f s
picture view-white-space.png
keys ctrl+plus ctrl+plus ctrl+plus
picture view-zoom-150.png
keys ctrl+0 alt+f f s ctrl+shift+l
picture view-plain-again.png
cmp -s "$out/view-plain.png" "$out/view-plain-again.png" ||
    echo "(note: the plain view differs after the round of toggles; see the screenshots)"

step "keys select: the selection is PRIMARY for another program"
keys ctrl+Home shift+End
until_ok primary_is "alpha beta gamma" || fail "PRIMARY is \"$(xclip -o -selection primary)\""

step "a triple click selects the line"
eval "$(xdotool getwindowgeometry --shell "$main")"
# The first row of text, below the menu bar and the document window's title bar.
row_y=$((Y + 53))
# The second row, where the text is: the tab's arrow ends before "tabbed".
xdotool mousemove --sync $((X + 120)) $((row_y + 17)) click --repeat 3 --delay 120 1
# The line with its break ($() drops the LF from both sides alike).
until_ok primary_is "$(printf '\ttabbed line\r\n')" ||
    fail "the triple click made PRIMARY \"$(xclip -o -selection primary | od -c | head -n 2)\""

step "a middle click pastes another program's PRIMARY where it was clicked; Undo takes it back"
# xclip serves PRIMARY from a copy of its own that leaves this script at once; it ends when
# Quillet takes PRIMARY back, or at the latest with the X server.
printf 'PASTED ' | xclip -selection primary -i
until_ok primary_is "PASTED " || fail "xclip did not take PRIMARY"
xdotool mousemove --sync $((X + 5)) $((row_y + 34)) click 2
keys ctrl+s
printf 'alpha beta gamma\r\n\ttabbed line\r\nPASTED third line\r\n' > "$work/expected.pasted"
holds "$doc" "$work/expected.pasted" || fail "the middle click did not paste at the third line's start: $(od -c "$doc" | head)"
keys ctrl+z ctrl+s
holds "$doc" "$work/expected" || fail "Undo did not take the pasted text back"

step "word wrap: a long line in rows, numbered once; End goes to the end of the row"
long="words that wrap at the width of the window, row after row, and stay as typed"
keys ctrl+End
typed "$long $long $long"
keys alt+f f r
picture view-wrap.png
keys ctrl+shift+l
picture view-wrap-line-numbers.png
keys Home shift+End
row_text() {
    local p
    p="$(xclip -o -selection primary 2>/dev/null)"
    [ -n "$p" ] && [ "${#p}" -lt "${#long}" ] && case "$long $long $long" in *"$p") true ;; *) false ;; esac
}
until_ok row_text || fail "with wrap on, Home and End selected \"$(xclip -o -selection primary)\", not the last row"
keys ctrl+shift+l alt+f f r ctrl+s

step "Exit"
keys ctrl+q
ended() { ! kill -0 "$quillet" 2>/dev/null; }
until_ok ended || fail "Quillet did not end after Exit"
quillet=""
echo "PASS: view end to end"
