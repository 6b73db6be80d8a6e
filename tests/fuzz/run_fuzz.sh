#!/usr/bin/env bash
# Runs the cipher fuzz target (built with the project) for a few seconds.
# Usage: run_fuzz.sh FUZZ-TARGET CORPUS-FOLDER SECONDS [WHY-IT-WAS-NOT-BUILT]
# Exits 77 (SKIP) with the reason when there is no fuzz target.
set -euo pipefail
target="$1"
corpus="$2"
seconds="$3"
unavailable="${4:-}"
if [ -n "$unavailable" ]; then
    echo "SKIP: $unavailable"
    exit 77
fi
if [ ! -x "$target" ]; then
    echo "SKIP: the fuzz target $target has not been built"
    exit 77
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" \
       XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home"
mkdir -p "$corpus"
"$target" -max_total_time="$seconds" -max_len=4096 "$corpus"
