#!/usr/bin/env bash
# Pipes files through quillet-cipher and back, and checks its refusals.
set -u
runner="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
export HOME="$dir" XDG_CONFIG_HOME="$dir" XDG_STATE_HOME="$dir" XDG_DATA_HOME="$dir" \
       XDG_CACHE_HOME="$dir" XDG_RUNTIME_DIR="$dir"
failures=0
check() { # description, command...
    local what="$1"; shift
    if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
# refuses DESCRIPTION MESSAGE SHELL-COMMAND: the command ends with exit 1 within 10 s, writes
# nothing to standard output and MESSAGE to standard error.
refuses() {
    local what="$1" message="$2" rc=0
    timeout 10 bash -c "$3" > "$dir/out" 2> "$dir/err" || rc=$?
    if [ "$rc" -eq 1 ] && [ ! -s "$dir/out" ] && grep -qF -- "$message" "$dir/err"; then
        echo "PASS: $what"
    else
        echo "FAIL: $what (exit $rc, stderr: $(cat "$dir/err"))"
        failures=$((failures + 1))
    fi
}

head -c 100000 /dev/urandom > "$dir/plain"
printf 'a key\n' > "$dir/key"
for form in hex binary; do
    "$runner" "encrypt-$form" --key-file "$dir/key" < "$dir/plain" > "$dir/cipher.$form"
    "$runner" "decrypt-$form" --key-file "$dir/key" < "$dir/cipher.$form" > "$dir/back.$form"
    check "$form round trip is byte for byte" cmp -s "$dir/plain" "$dir/back.$form"
done
check "hex form is twice as long" test "$(stat -c %s "$dir/cipher.hex")" -eq 200000
check "binary form holds only 0 and 1" \
    test -z "$(tr -d '01' < "$dir/cipher.binary" | head -c 1)"

printf 'Gr\xc3\xbc\xc3\x9fe \xe2\x82\xac\r\n' > "$dir/utf8"
"$runner" encrypt-hex --utf8 --key-file "$dir/key" < "$dir/utf8" > "$dir/utf8.hex"
check "UTF-8 text is enciphered per character" test "$(stat -c %s "$dir/utf8.hex")" -eq 18
"$runner" decrypt-hex --utf8 --key-file "$dir/key" < "$dir/utf8.hex" > "$dir/utf8.back"
check "UTF-8 round trip" cmp -s "$dir/utf8" "$dir/utf8.back"

printf '\n' > "$dir/empty-key"
check "empty key is refused" bash -c "! '$runner' encrypt-hex --key-file '$dir/empty-key' < /dev/null 2>/dev/null"
check "unreadable key file is refused" bash -c "! '$runner' encrypt-hex --key-file '$dir/none' < /dev/null 2>/dev/null"
check "unknown command is refused" bash -c "! '$runner' frobnicate --key-file '$dir/key' < /dev/null 2>/dev/null"
check "no terminal and no key file is refused" bash -c "! setsid '$runner' encrypt-hex < /dev/null > /dev/null 2>&1"
check "--help names the key rules" bash -c "'$runner' --help | grep -q 'never taken from the command line'"
# Standard streams that cannot be used: the system's reason and exit 1.
r="'$runner' encrypt-hex --key-file '$dir/key'"
refuses "standard input is a folder" "cannot read standard input: Is a directory" "$r < '$dir'"
refuses "standard input is open for writing only" \
    "cannot read standard input: Bad file descriptor" "$r 0> '$dir/write-only'"
refuses "standard input is closed" "cannot read standard input: Bad file descriptor" "$r <&-"
refuses "result to a full device" "cannot write the result: No space left on device" \
    "echo text | $r > /dev/full"
refuses "help to a full device" "cannot write the help text: No space left on device" \
    "'$runner' --help > /dev/full"
refuses "help to a closed output" "cannot write the help text: Bad file descriptor" \
    "'$runner' --help >&-"

# Key files: only a regular file of at most 1 MiB, never waiting on a FIFO.
mkfifo "$dir/fifo"
mkdir "$dir/folder"
head -c 1048576 /dev/zero | tr '\0' k > "$dir/key-1MiB"
{ cat "$dir/key-1MiB"; printf k; } > "$dir/key-too-large"
k="'$runner' encrypt-hex --key-file"
refuses "key file is a FIFO without a writer" "\"$dir/fifo\": it is a named pipe, not a regular file" \
    "$k '$dir/fifo' < /dev/null"
refuses "key file is a folder" "\"$dir/folder\": Is a directory" "$k '$dir/folder' < /dev/null"
refuses "key file is a device" "\"/dev/null\": it is a character device, not a regular file" \
    "$k /dev/null < /dev/null"
refuses "key file is missing" "\"$dir/none\": No such file or directory" "$k '$dir/none' < /dev/null"
refuses "key file over 1 MiB" "\"$dir/key-too-large\": it is larger than 1 MiB" \
    "$k '$dir/key-too-large' < /dev/null"
check "key file of 1 MiB is taken" \
    test "$(printf x | "$runner" encrypt-hex --key-file "$dir/key-1MiB")" = "$(printf '%02X' $((0x78 ^ 0x31)))"

# A character without a code is named whole, beyond U+FFFF too.
printf 'k\xf0\x9f\x98\x80\n' > "$dir/emoji-key"
refuses "UTF-8 key beyond U+FFFF" \
    "the key holds \"$(printf '\xf0\x9f\x98\x80')\" (U+1F600), which has no Windows-1252 code" \
    "$k '$dir/emoji-key' --utf8 < /dev/null"
refuses "UTF-8 text beyond U+FFFF" \
    "the text holds \"$(printf '\xf0\x9f\x98\x80')\" (U+1F600), which has no Windows-1252 code" \
    "printf 'a\xf0\x9f\x98\x80' | $k '$dir/key' --utf8"
exit $failures
