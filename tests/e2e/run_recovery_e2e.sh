#!/usr/bin/env bash
# A crash loses no typing: Quillet under a real X server is killed with SIGKILL after typing into
# a file and into a new document, the last burst of keys 0.3 s before the kill, started again, asked to recover, answered Yes (Enter), and the
# recovered documents are saved; the files must then hold exactly the typed text.
# Usage: run_recovery_e2e.sh QUILLET OUTPUT-FOLDER. Exits 77 (SKIP) when no X server can start.
set -u
app="$1"
out="$2"
mkdir -p "$out"

quillet=""
stop_app() { stop_child "$quillet" KILL; }
. "$(dirname "$0")/session.sh"
start_session Xvfb xdotool xclip

fail() {
    echo "FAIL: $*"
    keep_screen recovery-failure.png
    exit 1
}
ids() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
has_window() { [ -n "$(ids "$1")" ]; }
window() { until_ok has_window "$1" && ids "$1" | head -n 1; }
# A window of this name other than the one given: the question box has the main window's caption.
other() { ids "$1" | grep -vx "$2" | head -n 1; }
has_other() { [ -n "$(other "$1" "$2")" ]; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
focus() { until_ok sh -c "xdotool windowfocus '$1' 2>/dev/null; [ \"\$(xdotool getwindowfocus)\" = '$1' ]"; }
holds() { until_ok cmp -s "$1" "$2"; }
journals() { ls "$state"/quillet/recovery/instance-*/*.journal 2>/dev/null | wc -l; }
journal_count_is() { [ "$(journals)" -eq "$1" ]; }

state="$work/state"
start() {
    env -u QT_QPA_PLATFORM HOME="$work" XDG_STATE_HOME="$state" XDG_CONFIG_HOME="$work/config" \
        XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work" \
        QT_QPA_PLATFORM=xcb "$app" >>"$out/recovery-quillet.log" 2>&1 &
    quillet=$!
}

story="$work/story.txt"
untitled="$work/untitled.txt"
printf 'caf\xe9\r\n' > "$story" # not UTF-8: read, and saved again, as Windows-1252

step "open a file, type into it and into a new document"
: > "$out/recovery-quillet.log"
start
main="$(window Quillet)" || fail "the main window did not appear"
focus "$main" || fail "the main window did not take the focus"
keys ctrl+o
dialog="$(window Open)" || fail "no Open dialog"
focus "$dialog" || fail "the Open dialog did not take the focus"
typed "$story"
held="$(field_holds "$story")" || fail "the Open dialog's field holds \"$held\""
keys Return
until_ok sh -c '! xdotool search --onlyvisible --name "^Open\$" >/dev/null 2>&1' ||
    fail "the Open dialog stayed"
focus "$main"
typed "typed "
keys ctrl+n
typed "line one"
keys Return
typed "line two"

step "wait for both journals, type a burst, and kill the program 0.3 s after it"
until_ok journal_count_is 2 || fail "the journals were not written ($(journals) found)"
typed " burst"
# The keys must have reached Quillet before the 0.3 s start: on a loaded machine they can wait
# in the X queue. Copying the whole text back proves they were taken.
held="$(field_holds "$(printf 'line one\r\nline two burst')")" ||
    fail "the document holds \"$held\" before the kill"
sleep 0.3 # the moment of the kill is the point here: no condition to wait for
kill -9 "$quillet"
wait "$quillet" 2>/dev/null
quillet=""

step "start again and answer Yes with Enter"
start
main="$(window Quillet)" || fail "the main window did not appear after the crash"
until_ok has_other Quillet "$main" || fail "no recovery question"
question="$(other Quillet "$main")"
focus "$question" || fail "the question did not take the focus"
keys Return
until_ok sh -c "! xdotool search --onlyvisible --name '^Quillet\$' | grep -qx '$question'" ||
    fail "the question stayed"

step "save both and check the bytes"
focus "$main"
keys ctrl+s # the last recovered document is active: the untitled one, so Save As
dialog="$(window "Save As")" || fail "no Save As dialog for the untitled document"
focus "$dialog" || fail "the Save As dialog did not take the focus"
typed "$untitled"
held="$(field_holds "$untitled")" || fail "the Save As dialog's field holds \"$held\""
keys Return
printf 'line one\r\nline two burst\r\n' > "$work/expected-untitled"
holds "$untitled" "$work/expected-untitled" || fail "the untitled text was not recovered exactly"
focus "$main"
keys F2 # the previous document: story.txt
keys ctrl+s
printf 'typed caf\xe9\r\n' > "$work/expected-story"
holds "$story" "$work/expected-story" || fail "story.txt does not hold the recovered text"

step "Exit leaves no journal and no instance folder"
focus "$main"
keys ctrl+q
until_ok sh -c "! kill -0 $quillet 2>/dev/null" || fail "Quillet did not end after Exit"
wait "$quillet"
code=$?
quillet=""
[ "$code" -eq 0 ] || fail "Quillet ended with code $code"
left="$(ls -A "$state/quillet/recovery")"
[ -z "$left" ] || fail "left in the recovery folder: $left"
echo "PASS: recovery after SIGKILL"
