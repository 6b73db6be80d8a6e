#!/usr/bin/env bash
# Builds the cipher fuzz target with clang's libFuzzer and sanitizers and runs it briefly.
set -euo pipefail
src="$(cd "$(dirname "$0")/../../src" && pwd)"
out="$1"
seconds="${2:-10}"
if ! command -v clang++ >/dev/null; then
    echo "SKIP: clang++ is not installed, so the fuzz target cannot be built"
    exit 0
fi
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$src" "$src/cipher/KeyCipher.cpp" "$(dirname "$0")/fuzz_cipher.cpp" -o "$out/fuzz_cipher"
"$out/fuzz_cipher" -max_total_time="$seconds" -max_len=4096 "$out/corpus"
