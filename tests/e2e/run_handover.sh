#!/usr/bin/env bash
# Quillet started with files, and later starts handing theirs to it, under a virtual X server,
# driven with real keys. Usage: run_handover.sh QUILLET OUTPUT-FOLDER
# Exits 77 (SKIP) with the reason when no X server can be started here.
set -u
app="$(realpath "$1")"
out="$2"
mkdir -p "$out"

pids=()
stop_app() { for p in "${pids[@]}"; do { kill -9 "$p" && wait "$p"; } 2>/dev/null; done; }
. "$(dirname "$0")/session.sh"
start_session Xvfb xdotool xclip import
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

step "quillet a.txt opens the file"
printf 'alpha\r\n' > "$work/a.txt"
printf 'beta\r\n' > "$work/b.txt"
cd "$work"
"$app" a.txt > "$out/handover-first.log" 2>&1 &
first=$!
pids+=("$first")
wait_windows 1 || fail "the main window did not appear"
focus
keys ctrl+End
typed "1"
keys ctrl+s
holds "$work/a.txt" 'alpha\r\n1\r\n' || fail "a.txt was not the active document"
[ -S "$(ls -d "$XDG_RUNTIME_DIR"/quillet-"$(id -u)"-* 2>/dev/null | head -n 1)" ] ||
    fail "no socket in the runtime folder: $(ls -A "$XDG_RUNTIME_DIR")"

step "a second quillet b.txt hands it over and ends"
: > "$work/none"
later "$work/none" b.txt
focus
keys ctrl+End
typed "2"
keys ctrl+s
holds "$work/b.txt" 'beta\r\n2\r\n' || fail "b.txt did not open in the running instance"
[ "$(windows | wc -l)" -eq 1 ] || fail "a second main window appeared"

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
import -window "$(windows | head -n 1)" "$out/handover.png" 2>/dev/null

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
import -window "$(windows | head -n 1)" "$out/handover-bytes.png" 2>/dev/null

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

step "--new-instance starts a window of its own"
"$app" --new-instance > /dev/null 2>&1 &
pids+=("$!")
wait_windows 2 || fail "--new-instance did not start a second window"
echo "PASS: command line and hand-over"
