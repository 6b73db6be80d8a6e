#!/usr/bin/env bash
# Quillet under a real X server, driven only as a user drives it: real key and mouse events
# through the real Qt dialogs. Usage: run_e2e.sh QUILLET QUILLET-CIPHER OUTPUT-FOLDER
# Exits 77 (SKIP) with the reason when no X server can be started here.
set -u
app="$1"
cipher="$2"
out="$3"
top="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$out"

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work="$(mktemp -d)"
xvfb=""
quillet=""
cleanup() {
    [ -n "$quillet" ] && kill "$quillet" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "SKIP: Xvfb could not start: $(tail -n 1 "$work/xvfb.log")"
    exit 77
fi
export DISPLAY=":$(cat "$work/display")"

fail() {
    echo "FAIL: $*"
    import -window root "$out/failure.png" 2>/dev/null && echo "(screen kept in $out/failure.png)"
    exit 1
}
step() { echo "--- $*"; }

# Waits until a window with exactly this name is shown; prints its id.
window() {
    local id
    for _ in $(seq 200); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}
gone() {
    for _ in $(seq 200); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    return 1
}
# Waits until a file holds exactly the bytes of another.
holds() {
    for _ in $(seq 200); do
        cmp -s "$1" "$2" && return 0
        sleep 0.05
    done
    return 1
}
keys() { xdotool key --delay 40 "$@"; }
# With no window manager, nothing gives the focus back when a dialog closes.
refocus() { xdotool windowfocus --sync "$main"; }
typed() { xdotool type --delay 15 "$1"; }

doc="$work/notes.txt"
printf 'k3y' > "$work/key"

step "start"
env -u QT_QPA_PLATFORM HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb "$app" \
    >"$out/quillet.log" 2>&1 &
quillet=$!
main="$(window Quillet)" || fail "the main window did not appear"
xdotool windowfocus --sync "$main"

step "type a text and Save As through the file dialog"
typed "alpha beta alpha"
keys Return
typed "second line"
keys alt+f a
save="$(window "Save As")" || fail "no Save As dialog"
typed "$doc"
keys Return
printf 'alpha beta alpha\r\nsecond line\r\n' > "$work/expected"
holds "$doc" "$work/expected" || fail "the saved file does not hold the typed text"
gone "Save As" || fail "the file dialog stayed"
refocus

step "Encrypt (Hex) with a typed key, Save"
keys shift+F1
window Encrypt >/dev/null || fail "no key prompt for Encrypt"
typed "k3y"
keys Return
gone Encrypt || fail "the key prompt stayed"
refocus
keys ctrl+s
{ printf 'alpha beta alpha\r\nsecond line' | "$cipher" encrypt-hex --key-file "$work/key"
  printf '\r\n'; } > "$work/expected.hex"
holds "$doc" "$work/expected.hex" || fail "the saved file is not the hex form of the text"

step "Decrypt (Hex) back, Save"
keys shift+F2
window Decrypt >/dev/null || fail "no key prompt for Decrypt"
typed "k3y"
keys Return
gone Decrypt || fail "the key prompt stayed"
refocus
keys ctrl+s
holds "$doc" "$work/expected" || fail "deciphering did not give the text back"

step "Find, close the dialog with the mouse, Find Next with F3"
keys ctrl+f
find="$(window Find)" || fail "no Find dialog"
typed "alpha"
eval "$(xdotool getwindowgeometry --shell "$find")"
# The Cancel button stands at 3840,600 twips, 1095 x 375, at 96 dots per inch.
xdotool mousemove --sync $((X + 292)) $((Y + 52)) click 1
gone Find || fail "Cancel did not close the Find dialog"
refocus
keys F3 F3
typed "omega"
keys ctrl+s
printf 'alpha beta omega\r\nsecond line\r\n' > "$work/expected"
holds "$doc" "$work/expected" || fail "F3 did not select the second match"

step "Go to Line 2 with Ctrl+G, Replace All in the Replace dialog (Ctrl+H), Save"
keys ctrl+g
goto="$(window "Go to Line")" || fail "no Go to Line box"
xdotool windowfocus --sync "$goto"
typed "2"
keys Return
gone "Go to Line" || fail "the Go to Line box stayed"
refocus
typed "the "
keys ctrl+h
replace="$(window Replace)" || fail "no Replace dialog"
xdotool windowfocus --sync "$replace"
keys ctrl+a
typed "ALPHA"
keys Tab
typed "gamma"
keys alt+a
sleep 0.5 # an access key presses its button visibly: the click comes a moment later
keys Escape
gone Replace || fail "Esc did not close the Replace dialog"
refocus
keys ctrl+s
printf 'gamma beta omega\r\nthe second line\r\n' > "$work/expected"
holds "$doc" "$work/expected" || fail "Go to Line or Replace All did not change the text so"

step "Close with the save prompt answered No"
typed "unsaved"
keys alt+f c
window Quillet2 >/dev/null || fail "no save prompt on Close"
keys alt+n
gone Quillet2 || fail "the prompt stayed"
holds "$doc" "$work/expected" || fail "answering No changed the file"

step "Alt+F twice in a row opens File both times"
refocus
keys ctrl+n ctrl+n
keys alt+f c
keys alt+f c
sleep 0.3
if xdotool search --onlyvisible --name "^Decrypt\$" >/dev/null 2>&1; then
    fail "the second Alt+F opened Format (its C is Decrypt)"
fi

step "two documents tiled, screenshot"
refocus
keys ctrl+n
typed "Quillet keeps every byte of a file as it was."
keys Return
typed "Lone CR, lone LF and CR LF each end a line."
keys ctrl+n
typed "Find, insert the date, UnWebPagify, cipher..."
keys alt+w v
sleep 0.5 # let the tiled windows paint
import -window "$main" "$out/screenshot.png" || fail "no screenshot"
if [ -n "${QUILLET_UPDATE_SCREENSHOT:-}" ]; then
    cp "$out/screenshot.png" "$top/docs/screenshot.png"
fi

step "Exit, answering No for both documents"
keys ctrl+q
prompt="$(window Quillet2)" || fail "no save prompt on Exit"
xdotool windowfocus --sync "$prompt"
keys alt+n
gone Quillet2 || true
window Quillet2 >/dev/null || fail "no second save prompt on Exit"
xdotool windowfocus --sync "$(window Quillet2)"
keys alt+n
for _ in $(seq 200); do kill -0 "$quillet" 2>/dev/null || break; sleep 0.05; done
kill -0 "$quillet" 2>/dev/null && fail "Quillet did not end after Exit"
wait "$quillet"
code=$?
quillet=""
[ "$code" -eq 0 ] || fail "Quillet ended with code $code"
leftovers="$(ls -A "$work" | grep -v -E '^(notes.txt|key|expected.*|display|xvfb.log|\.cache|\.config|\.local|runtime.*)$')"
[ -z "$leftovers" ] || fail "files left behind: $leftovers"
echo "PASS: end to end"
