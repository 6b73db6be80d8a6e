#!/usr/bin/env bash
# Pipes files through quillet-cipher and back, and checks its refusals.
set -u
runner="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
failures=0
check() { # description, command...
    local what="$1"; shift
    if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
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
exit $failures
