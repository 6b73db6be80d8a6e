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

quillet=""
stop_app() { stop_child "$quillet"; }
. "$top/tests/e2e/session.sh"
start_session Xvfb xdotool xclip import

fail() {
    echo "FAIL: $*"
    app_state "$quillet"
    keep_screen failure.png
    exit 1
}

visible_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
# Prints the id of a shown window with exactly this name, other than the ids given after it.
first_new() {
    local name="$1" id
    shift
    for id in $(visible_named "$name"); do
        case " $* " in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
    done
    return 1
}
# Waits until a window with exactly this name is shown; prints its id. Ids given after the name
# are passed over, so a second window of the same name is not taken for the first.
window() {
    until_ok first_new "$@" >/dev/null || return 1
    first_new "$@"
}
is_shown() { visible_named "$1" | grep -qx "$2"; }
not_shown() { ! is_shown "$1" "$2"; }
none_named() { [ -z "$(visible_named "$1")" ]; }
# Waits until the window with this name and id is no longer shown.
closed() { until_ok not_shown "$1" "$2"; }
# Waits until no window of this name is shown.
gone() { until_ok none_named "$1"; }
# Waits until a file holds exactly the bytes of another.
holds() { until_ok cmp -s "$1" "$2"; }
# Whether it does within a moment (a save takes a moment to reach the disk).
holds_now() {
    local i
    for i in 1 2 3 4 5 6; do cmp -s "$1" "$2" && return 0; sleep 0.05; done
    return 1
}

has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
take_focus() { has_focus "$1" || { xdotool windowfocus "$1" 2>/dev/null; has_focus "$1"; }; }
# Keys go to whichever window has the X focus, and with no window manager a dialog may be shown
# well before it gets it: keys sent in between reach the blocked window below and are lost. So
# every step waits until its window has the focus, and hands it over itself where nobody does
# (nothing gives it back to the main window when a dialog closes).
focus() { until_ok take_focus "$1"; }
refocus() { focus "$main" || fail "the main window did not get the focus back"; }

# Types into the focused field of a dialog (over what it held) and reads it back, so Return never
# confirms a partial entry.
enter() {
    local id="$1" text="$2" what="$3" held
    focus "$id" || fail "the $what did not get the focus"
    keys ctrl+a
    typed "$text"
    held="$(field_holds "$text")" || fail "the $what holds \"$held\", not \"$text\""
}
# Types a secret into the focused field of a prompt. Password fields refuse to copy, so what
# they got shows only in the result.
enter_secret() {
    focus "$1" || fail "the $3 did not get the focus"
    typed "$2"
}

doc="$work/notes.txt"
printf 'k3y' > "$work/key"

step "start"
env -u QT_QPA_PLATFORM HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_STATE_HOME="$work/.local/state" \
    XDG_DATA_HOME="$work/.local/share" XDG_CACHE_HOME="$work/.cache" XDG_RUNTIME_DIR="$work" \
    QT_QPA_PLATFORM=xcb "$app" >"$out/quillet.log" 2>&1 &
quillet=$!
main_shown() { first_new Quillet >/dev/null || ! kill -0 "$quillet" 2>/dev/null; }
until_ok main_shown
main="$(first_new Quillet)" ||
    fail "the main window did not appear: $(head -n 3 "$out/quillet.log" | tr '\n' ' ')"
refocus

step "type a text and Save As through the file dialog"
typed "alpha beta alpha"
keys Return
typed "second line"
keys alt+f a
save="$(window "Save As")" || fail "no Save As dialog"
enter "$save" "$doc" "file name field of Save As"
keys Return
printf 'alpha beta alpha\r\nsecond line\r\n' > "$work/expected"
holds "$doc" "$work/expected" || fail "the saved file does not hold the typed text"
gone "Save As" || fail "the file dialog stayed"
refocus

step "Encrypt (Hex) with a typed key, Save"
keys shift+F1
prompt="$(window Encrypt)" || fail "no key prompt for Encrypt"
enter_secret "$prompt" "k3y" "key prompt of Encrypt"
keys Return
gone Encrypt || fail "the key prompt stayed"
refocus
keys ctrl+s
{ printf 'alpha beta alpha\r\nsecond line' | "$cipher" encrypt-hex --key-file "$work/key"
  printf '\r\n'; } > "$work/expected.hex"
holds "$doc" "$work/expected.hex" || fail "the saved file is not the hex form of the text"

step "Decrypt (Hex) back, Save"
keys shift+F2
prompt="$(window Decrypt)" || fail "no key prompt for Decrypt"
enter_secret "$prompt" "k3y" "key prompt of Decrypt"
keys Return
gone Decrypt || fail "the key prompt stayed"
refocus
keys ctrl+s
holds "$doc" "$work/expected" || fail "deciphering did not give the text back"

step "Find, close the dialog with the mouse, Find Next with F3"
keys ctrl+f
find="$(window Find)" || fail "no Find dialog"
enter "$find" "alpha" "Find What field"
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
enter "$goto" "2" "Go to Line box"
keys Return
gone "Go to Line" || fail "the Go to Line box stayed"
refocus
typed "the "
keys ctrl+h
replace="$(window Replace)" || fail "no Replace dialog"
enter "$replace" "ALPHA" "Find What field of Replace"
keys Tab
enter "$replace" "gamma" "Replace With field of Replace"
keys alt+a
# An access key presses its button visibly and clicks it a moment later, so Esc could come
# first: save from the main window (the dialog is modeless) until the file shows the result.
printf 'gamma beta omega\r\nthe second line\r\n' > "$work/expected"
refocus
saved_as() { keys ctrl+s; holds_now "$doc" "$1"; }
until_ok saved_as "$work/expected" || fail "Go to Line or Replace All did not change the text so"
focus "$replace" || fail "the Replace dialog did not get the focus back"
keys Escape
gone Replace || fail "Esc did not close the Replace dialog"
refocus

step "Undo drops the typing, a second Undo keeps it for Redo (Ctrl+Y, Ctrl+Shift+Z)"
keys ctrl+End
typed " kept"
keys ctrl+z ctrl+z ctrl+s
printf 'alpha beta omega\r\nthe second line\r\n' > "$work/expected.undone"
holds "$doc" "$work/expected.undone" || fail "Undo did not give back the text before Replace All"
keys ctrl+y ctrl+s
printf 'gamma beta omega\r\nthe second line kept\r\n' > "$work/expected"
holds "$doc" "$work/expected" || fail "Ctrl+Y did not put back what Undo replaced"
keys ctrl+z ctrl+s
holds "$doc" "$work/expected.undone" || fail "Undo after Redo did not undo again"
keys ctrl+shift+z ctrl+s
holds "$doc" "$work/expected" || fail "Ctrl+Shift+Z did not put back what Undo replaced"

step "Enter in the Find dialog does nothing; Ctrl+H, the word, Enter, Esc finds; Ctrl+Shift+G"
keys ctrl+Home ctrl+f
find="$(window Find)" || fail "no Find dialog"
enter "$find" "beta" "Find What field"
keys Return
sleep 0.3
is_shown Find "$find" || fail "Enter closed the Find dialog"
keys Tab Tab Tab space # to Cancel
gone Find || fail "Cancel did not close the Find dialog"
refocus
typed "Z" # at the start still: Enter selected nothing
keys ctrl+h
replace="$(window Replace)" || fail "no Replace dialog"
enter "$replace" "a" "Find What field of Replace"
keys Return Escape
gone Replace || fail "Esc did not close the Replace dialog"
refocus
typed "X" # over the first a
keys ctrl+End ctrl+shift+g ctrl+shift+g
typed "Y" # over the second a from the end
keys ctrl+s
printf 'ZgXmma betY omega\r\nthe second line kept\r\n' > "$work/expected"
holds "$doc" "$work/expected" || fail "Find in the Replace dialog or Find Previous did not select so"

step "another program changes the file: the bar, Ctrl+R, Undo, Save"
printf 'from another program\r\n' > "$doc"
sleep 1 # the bar comes within the file watcher's notice; nothing to wait for but the picture
keep_screen reload-bar.png
refocus
keys ctrl+r ctrl+End
typed "ok"
keys ctrl+s
printf 'from another program\r\nok\r\n' > "$work/expected"
holds "$doc" "$work/expected" || fail "Ctrl+R did not read the other program's text"
typed " mine"
printf 'changed again\r\n' > "$doc"
keys ctrl+r
prompt="$(window Quillet2)" || fail "no question on Ctrl+R with unsaved changes"
focus "$prompt" || fail "the reload question did not get the focus"
keys alt+y
gone Quillet2 || fail "the reload question stayed"
refocus
keys ctrl+End
typed "new"
keys ctrl+s
printf 'changed again\r\nnew\r\n' > "$work/expected"
holds "$doc" "$work/expected" || fail "Yes did not reload the changed file"
# Undo brings back the text from before the reload, and Save writes it without asking, since
# the file is still the one this document read last.
keys ctrl+z ctrl+s
printf 'from another program\r\nok mine\r\n' > "$work/expected"
holds "$doc" "$work/expected" || fail "Undo after Reload did not bring back the typing"

step "while the bar shows, Alt+I opens the Insert menu and Alt+G ignores the change"
printf 'a third program\r\n' > "$doc"
sleep 1 # as above: the bar comes within the file watcher's notice
refocus
keys ctrl+End alt+i f # Insert > FileName
keys alt+g
keys ctrl+s
prompt="$(window Quillet2)" || fail "no question on Save over the other program's change"
focus "$prompt" || fail "the overwrite question did not get the focus"
keys alt+y
gone Quillet2 || fail "the overwrite question stayed"
refocus
printf 'from another program\r\nok minenotes.txt\r\n' > "$work/expected"
holds "$doc" "$work/expected" || fail "Alt+I did not open the Insert menu beside the bar"

step "Close with the save prompt answered No"
typed "unsaved"
keys alt+f c
prompt="$(window Quillet2)" || fail "no save prompt on Close"
focus "$prompt" || fail "the save prompt did not get the focus"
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
window_picture "$main" "$out/screenshot.png" || fail "no screenshot"
if [ -n "${QUILLET_UPDATE_SCREENSHOT:-}" ]; then
    cp "$out/screenshot.png" "$top/docs/screenshot.png"
fi

step "Exit, Yes, then Cancel in the Save As dialog: Exit stops, nothing closes"
keys ctrl+q
prompt="$(window Quillet2)" || fail "no save prompt on Exit"
focus "$prompt" || fail "the save prompt on Exit did not get the focus"
keys alt+y
save="$(window "Save As")" || fail "no Save As dialog after Yes"
focus "$save" || fail "the Save As dialog did not get the focus"
keys Escape
gone "Save As" || fail "Esc did not close the Save As dialog"
gone Quillet2 || fail "a save prompt is still shown"
kill -0 "$quillet" 2>/dev/null || fail "Quillet ended although the save was cancelled"
refocus

step "Exit, answering No for both documents"
keys ctrl+q
# Both prompts have the same caption: the second is told from the first by its window id.
first="$(window Quillet2)" || fail "no save prompt on Exit"
focus "$first" || fail "the first save prompt on Exit did not get the focus"
keys alt+n
closed Quillet2 "$first" || fail "the first save prompt on Exit stayed"
second="$(window Quillet2 "$first")" || fail "no second save prompt on Exit"
focus "$second" || fail "the second save prompt on Exit did not get the focus"
keys alt+n
ended() { ! kill -0 "$quillet" 2>/dev/null; }
until_ok ended || fail "Quillet did not end after Exit"
wait "$quillet"
code=$?
quillet=""
[ "$code" -eq 0 ] || fail "Quillet ended with code $code"
leftovers="$(ls -A "$work" | grep -v -E '^(notes.txt|key|expected.*|xserver.display|xserver.log|\.cache|\.config|\.local|runtime.*)$')"
[ -z "$leftovers" ] || fail "files left behind: $leftovers"
echo "PASS: end to end"
