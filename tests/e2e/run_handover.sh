#!/usr/bin/env bash
# Quillet started with files, and later starts handing theirs to it, under a virtual X server,
# driven with real keys. Usage: run_handover.sh QUILLET OUTPUT-FOLDER
# Exits 77 (SKIP) with the reason when no X server can be started here.
set -u
app="$(realpath "$1")"
out="$2"
watch="$(realpath "$3")"
top="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$out"

pids=()
stop_app() { for p in "${pids[@]}"; do stop_child "$p" KILL && wait "$p" 2>/dev/null; done; }
. "$top/tests/e2e/session.sh"
start_session Xvfb xdotool xclip import xwininfo
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

fail() {
    echo "FAIL: $*"
    cat "$out"/handover-*.log 2>/dev/null
    keep_screen handover-failure.png
    exit 1
}
windows() { xdotool search --onlyvisible --name '^Quillet$' 2>/dev/null; }
wait_windows() { # count
    for _ in $(seq 200); do
        [ "$(windows | wc -l)" -eq "$1" ] && return 0
        sleep 0.05
    done
    return 1
}
holds() { # file, expected bytes (printf format)
    printf "$2" > "$work/expected"
    for _ in $(seq 100); do
        cmp -s "$1" "$work/expected" && return 0
        sleep 0.05
    done
    return 1
}
focus() { xdotool windowfocus --sync "$(windows | head -n 1)"; }
now_ms() { date +%s%3N; }
# A later start: it must end with 0 within a second. Standard input comes from $2.
later() { # input file, arguments...
    local input="$1"; shift
    local t0; t0="$(now_ms)"
    timeout 5 "$app" "$@" < "$input" > "$work/later.log" 2>&1
    local code=$? took=$(( $(now_ms) - t0 ))
    [ "$code" -eq 0 ] || { cat "$work/later.log"; fail "quillet $* ended with $code"; }
    # The goal is well under a second; on a loaded machine starting Qt alone may take longer,
    # so only a wait as long as the no-answer timeout fails.
    [ "$took" -lt 2000 ] || fail "quillet $* took $took ms to hand over"
    echo "handed over in $took ms"
    # The running instance answers before it opens the files: let it open them before typing.
    sleep 0.5
}

step "help, version and a wrong option, with no display"
help="$(env -u DISPLAY "$app" --help)" || fail "--help did not end with 0"
[[ "$help" == "Usage: quillet [OPTION]... [FILE]..."* ]] || fail "--help printed: $help"
[ "$(env -u DISPLAY "$app" --version)" = "quillet 0.1.0" ] || fail "--version"
env -u DISPLAY "$app" --bogus >"$work/o" 2>"$work/e"
[ $? -eq 2 ] || fail "a wrong option did not end with 2"
[ ! -s "$work/o" ] && grep -qx "quillet: unknown option '--bogus'" "$work/e" &&
    grep -qx "Try 'quillet --help' for more information." "$work/e" || fail "wrong option: $(cat "$work/e")"

# The startup notification messages sent to the root window, one a line.
"$watch" > "$work/startup-info" &
pids+=("$!")
until_ok grep -qsx ready "$work/startup-info" || fail "startup_info_watch did not start"
# The value quoted or not (Qt does not quote the ids it sends itself); the ids here need neither.
told_startup() { until_ok grep -qxE "remove: ID=\"?$1\"?" "$work/startup-info"; }

step "quillet a.txt opens the file"
printf 'alpha\r\n' > "$work/a.txt"
printf 'beta\r\n' > "$work/b.txt"
cd "$work"
DESKTOP_STARTUP_ID="first-1_TIME0" QT_LOGGING_RULES="quillet.open.debug=true" \
    "$app" a.txt > "$out/handover-first.log" 2>&1 &
first=$!
pids+=("$first")
wait_windows 1 || fail "the main window did not appear"
focus
keys ctrl+End
typed "1"
keys ctrl+s
holds "$work/a.txt" 'alpha\r\n1\r\n' || fail "a.txt was not the active document"
[ -S "$(ls -d "$XDG_RUNTIME_DIR"/quillet-"$(id -u)"-*.socket 2>/dev/null | head -n 1)" ] ||
    fail "no socket in the runtime folder: $(ls -A "$XDG_RUNTIME_DIR")"
told_startup "first-1_TIME0" ||
    fail "the first start's startup notification was not completed: $(cat "$work/startup-info")"

step "a second quillet b.txt hands it over and ends"
: > "$work/none"
later "$work/none" b.txt
focus
keys ctrl+End
typed "2"
keys ctrl+s
holds "$work/b.txt" 'beta\r\n2\r\n' || fail "b.txt did not open in the running instance"
[ "$(windows | wc -l)" -eq 1 ] || fail "a second main window appeared"

step "a start from a launcher that hands over has its startup notification completed"
DESKTOP_STARTUP_ID="launcher-2_TIME5" later "$work/none" b.txt
told_startup "launcher-2_TIME5" ||
    fail "no remove message for a start that handed over: $(cat "$work/startup-info")"

step "standard input: git log | quillet -"
printf 'from stdin\n' > "$work/input"
later "$work/input" -
focus
keys alt+f a
for _ in $(seq 200); do xdotool search --onlyvisible --name '^Save As$' >/dev/null && break; sleep 0.05; done
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Save As$' | head -n 1)" ||
    fail "Save As did not come for the untitled document"
typed "$work/stdin.txt"
held="$(field_holds "$work/stdin.txt")" || fail "the Save As field holds \"$held\""
keys Return
holds "$work/stdin.txt" 'from stdin\n' || fail "standard input was not the active document"

step "a file that is not there yet"
later "$work/none" new.txt
focus
typed "3"
keys ctrl+s
holds "$work/new.txt" '3\r\n' || fail "new.txt was not created by Save"

step "a file already open brings its window back"
later "$work/none" "$work/./a.txt"
focus
keys ctrl+End
typed "4"
keys ctrl+s
holds "$work/a.txt" 'alpha\r\n14\r\n' || fail "a.txt was opened again rather than activated"
window_picture "$(windows | head -n 1)" "$out/handover.png" 2>/dev/null

step "the desktop entry names the window's class"
class="$(xprop -id "$(windows | head -n 1)" WM_CLASS 2>/dev/null | sed -n 's/.*", "\(.*\)"$/\1/p')"
entry="$(sed -n 's/^StartupWMClass=//p' "$top/data/io.github.quillet.Quillet.desktop")"
[ -n "$class" ] && [ "$class" = "$entry" ] || fail "WM_CLASS class \"$class\", desktop entry \"$entry\""

step "quillet +2 opens at a line; --wait returns only when that window closes"
printf 'one\r\ntwo\r\n' > "$work/w.txt"
"$app" --wait +2 w.txt > "$work/wait.log" 2>&1 &
waiter=$!
pids+=("$waiter")
sleep 1
kill -0 "$waiter" 2>/dev/null || { cat "$work/wait.log"; fail "--wait returned while w.txt is open"; }
focus
typed "X"
keys ctrl+s
holds "$work/w.txt" 'one\r\nXtwo\r\n' || fail "+2 did not put the caret on line 2 of w.txt"
kill -0 "$waiter" 2>/dev/null || fail "--wait returned after a save, with w.txt still open"
keys alt+f c
for _ in $(seq 200); do kill -0 "$waiter" 2>/dev/null || break; sleep 0.05; done
kill -0 "$waiter" 2>/dev/null && fail "--wait did not return when w.txt was closed"
wait "$waiter" || fail "--wait ended with $?"
[ ! -s "$work/wait.log" ] || fail "--wait printed: $(cat "$work/wait.log")"

step "File > Recent Files with real keys: the list, and a file that is gone"
# Most recent first: w.txt, a.txt, new.txt, stdin.txt, b.txt (a file brought forward again is
# not opened again; saving it puts it first).
focus
keys alt+f r 5
focus
keys ctrl+End
typed "5"
keys ctrl+s
holds "$work/b.txt" 'beta\r\n25\r\n' || fail "Recent Files item 4 did not open b.txt"
rm "$work/new.txt"
focus
keys alt+f r 4   # new.txt, now after b.txt, w.txt and a.txt
message="$(xdotool search --sync --onlyvisible --name '^Quillet2$' | head -n 1)"
[ -n "$message" ] || fail "no message for a recent file that is gone"
window_picture "$message" "$out/recent-gone.png" 2>/dev/null
xdotool windowfocus --sync "$message"
keys Return
grep -q "new.txt" "$XDG_CONFIG_HOME/quillet/recent-files" && fail "new.txt stayed in the recent files"
[ ! -e "$XDG_CONFIG_HOME/QtProject.conf" ] && [ -e "$XDG_CONFIG_HOME/quillet/QtProject.conf" ] ||
    fail "Qt's file dialog settings are not in the config folder: $(ls -R "$XDG_CONFIG_HOME")"

step "twenty starts at once: all handed over, nothing on standard error"
for i in $(seq 20); do printf 'file %s\r\n' "$i" > "$work/many$i.txt"; done
t0="$(now_ms)"
many=()
for i in $(seq 20); do
    "$app" "$work/many$i.txt" > "$work/many$i.log" 2>&1 &
    many+=("$!")
done
opened_many() { [ "$(grep -c 'opened .*/many[0-9]*\.txt$' "$out/handover-first.log")" -ge 20 ]; }
for _ in $(seq 1000); do opened_many && break; sleep 0.01; done
took=$(( $(now_ms) - t0 ))
opened_many || fail "not all twenty files were opened"
for p in "${many[@]}"; do wait "$p" || fail "a start of the twenty ended with $?"; done
cat "$work"/many*.log > "$work/many.all"
[ ! -s "$work/many.all" ] || fail "the twenty starts printed: $(head -n 5 "$work/many.all")"
echo "twenty starts at once: the last file shown after $took ms"

step "a name that is not UTF-8 is opened and saved as itself"
printf 'old\r\n' > "$work/caf"$'\xe9'".txt"
later "$work/none" "caf"$'\xe9'".txt"
focus
keys ctrl+End
typed "5"
keys ctrl+s
holds "$work/caf"$'\xe9'".txt" 'old\r\n5\r\n' || fail "caf\\xe9.txt was not the document saved"
[ "$(find "$work" -maxdepth 1 -name 'caf*' | wc -l)" -eq 1 ] ||
    fail "Save made another file: $(ls "$work" | grep caf | od -c | head -n 3)"
window_picture "$(windows | head -n 1)" "$out/handover-bytes.png" 2>/dev/null

step "a message that is showing stays in front, painted and with the keys, while a hand-over comes"
# Top-level windows, front to back (with no window manager they are the root's children).
stacked() { xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'; }
above() { # window, window: whether the first is in front of the second
    local a b
    a="$(stacked | grep -nx "$(printf '0x%x' "$1")" | cut -d: -f1)"
    b="$(stacked | grep -nx "$(printf '0x%x' "$2")" | cut -d: -f1)"
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}
printf 'm\r\n' > "$work/m.txt"
later "$work/none" "file://elsewhere/x.txt"
message="$(xdotool search --sync --onlyvisible --name '^Quillet2$' | head -n 1)"
[ -n "$message" ] || fail "no message for a file of another host"
later "$work/none" m.txt
main="$(windows | head -n 1)"
above "$message" "$main" || fail "the hand-over put the main window in front of the message"
[ "$(xdotool getwindowfocus)" = "$message" ] || fail "the message lost the keyboard to the hand-over"
window_picture "$message" "$out/handover-message.png" 2>/dev/null
keys Return
for _ in $(seq 200); do xdotool search --onlyvisible --name '^Quillet2$' >/dev/null || break; sleep 0.05; done
xdotool search --onlyvisible --name '^Quillet2$' >/dev/null && fail "Return did not close the message"
focus
keys ctrl+End
typed "6"
keys ctrl+s
holds "$work/m.txt" 'm\r\n6\r\n' || fail "m.txt was not opened once the message was closed"

step "Exit ends with 0 and takes the socket away"
focus
keys ctrl+q
for _ in $(seq 200); do kill -0 "$first" 2>/dev/null || break; sleep 0.05; done
kill -0 "$first" 2>/dev/null && fail "Quillet did not end after Exit"
wait "$first"
code=$?
[ "$code" -eq 0 ] || fail "Quillet ended with $code"
[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "left in the runtime folder: $(ls -A "$XDG_RUNTIME_DIR")"

step "after a crash the stale socket does not stop the next start"
"$app" > /dev/null 2>&1 &
crashed=$!
pids+=("$crashed")
wait_windows 1 || fail "the main window did not appear"
kill -9 "$crashed"
wait "$crashed" 2>/dev/null
wait_windows 0 || fail "the killed window stayed"
[ -n "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "no stale socket was left to test with"
printf 'gamma\r\n' > "$work/c.txt"
"$app" c.txt > "$out/handover-restart.log" 2>&1 &
restarted=$!
pids+=("$restarted")
wait_windows 1 || fail "Quillet did not start over a stale socket"
later "$work/none" b.txt

step "a start while Exit asks about unsaved documents opens its own window; once the first has ended it listens"
socket="$(ls -d "$XDG_RUNTIME_DIR"/quillet-"$(id -u)"-*.socket | head -n 1)"
focus
typed "unsaved"
keys ctrl+q
prompt="$(xdotool search --sync --onlyvisible --name '^Quillet2$' | head -n 1)"
[ -n "$prompt" ] || fail "no save prompt on Exit"
printf 's2\r\n' > "$work/s2.txt"
"$app" s2.txt > "$out/handover-s2.log" 2>&1 &
second=$!
pids+=("$second")
wait_windows 2 || fail "the start during the Exit prompt showed no window of its own"
until_ok xdotool windowfocus --sync "$prompt" || fail "the save prompt did not get the focus"
keys alt+n
for _ in $(seq 200); do kill -0 "$restarted" 2>/dev/null || break; sleep 0.05; done
kill -0 "$restarted" 2>/dev/null && fail "the first Quillet did not end after No"
wait "$restarted" || fail "the first Quillet ended with $?"
until_ok test -S "$socket" || fail "nobody listens once the first Quillet has ended"
printf 's3\r\n' > "$work/s3.txt"
later "$work/none" s3.txt
[ "$(windows | wc -l)" -eq 1 ] || fail "s3.txt was not handed to the second Quillet"
focus
keys ctrl+End
typed "3"
keys ctrl+s
holds "$work/s3.txt" 's3\r\n3\r\n' || fail "s3.txt did not open in the second Quillet"

step "quillet - with Quillet running: the document shows at once and fills as the input comes"
copied() { # text: what Select All and Copy take from the active document
    xdotool key --delay 40 ctrl+a ctrl+c
    [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]
}
( printf 'first line\n'; until [ -e "$work/go" ]; do sleep 0.05; done; printf 'second line\n' ) |
    "$app" - > "$work/stream.log" 2>&1 &
streamer=$!
pids+=("$streamer")
focus
until_ok copied "first line" || fail "the first line of standard input was not shown while it came"
kill -0 "$streamer" 2>/dev/null || fail "quillet - ended before its input did: $(cat "$work/stream.log")"
window_picture "$(windows | head -n 1)" "$out/handover-streaming.png" 2>/dev/null
touch "$work/go"
for _ in $(seq 200); do kill -0 "$streamer" 2>/dev/null || break; sleep 0.05; done
wait "$streamer" || fail "quillet - ended with $?: $(cat "$work/stream.log")"
[ ! -s "$work/stream.log" ] || fail "quillet - printed: $(cat "$work/stream.log")"
focus
until_ok copied "first line
second line" || fail "the rest of standard input did not arrive"

step "--new-instance starts a window of its own"
"$app" --new-instance > /dev/null 2>&1 &
pids+=("$!")
wait_windows 2 || fail "--new-instance did not start a second window"

step "a Quillet that does not answer within a second is taken as gone: the start runs on its own and says so"
kill -STOP "$second" # its every thread, the listening one too
t0="$(now_ms)"
"$app" "$work/s2.txt" > "$work/stopped.log" 2>&1 &
pids+=("$!")
until_ok grep -q "did not answer within 1000 ms; starting on its own" "$work/stopped.log" ||
    { kill -CONT "$second"; fail "no word of the start going on alone: $(cat "$work/stopped.log")"; }
took=$(( $(now_ms) - t0 ))
wait_windows 3 || { kill -CONT "$second"; fail "the start past a stopped Quillet showed no window"; }
kill -CONT "$second"
echo "the stopped Quillet was taken as gone after $took ms"

step "twenty starts at once with none running: one instance, each file opened once"
stop_app
pids=()
wait_windows 0 || fail "the windows stayed after the Quillets were ended"
rm -rf "$XDG_STATE_HOME" # the killed ones' journals: no recovery question this time
race=()
for i in $(seq 20); do
    QT_LOGGING_RULES="quillet.open.debug=true" "$app" "$work/many$i.txt" > "$work/race$i.log" 2>&1 &
    race+=("$!")
done
pids+=("${race[@]}")
opened_race() { [ "$(cat "$work"/race*.log | grep -c 'opened .*/many[0-9]*\.txt$')" -ge 20 ]; }
until_ok opened_race || fail "not all twenty files were opened: $(cat "$work"/race*.log)"
running=0
for p in "${race[@]}"; do
    for _ in $(seq 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$p" 2>/dev/null; then running=$((running + 1)); else wait "$p" || fail "a start ended with $?"; fi
done
[ "$running" -eq 1 ] || fail "$running Quillets kept running of twenty started at once"
[ "$(windows | wc -l)" -eq 1 ] || fail "$(windows | wc -l) main windows for twenty starts at once"
twice="$(cat "$work"/race*.log | sed -n 's/.*opened .*\/\(many[0-9]*\.txt\)$/\1/p' | sort | uniq -d)"
[ -z "$twice" ] || fail "opened twice: $twice"
echo "PASS: command line and hand-over"
