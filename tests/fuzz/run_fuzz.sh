#!/usr/bin/env bash
# Runs a fuzz target (built with the project) for a few seconds, from its seeds when it has any.
# Usage: run_fuzz.sh FUZZ-TARGET CORPUS-FOLDER SECONDS [WHY-IT-WAS-NOT-BUILT [SEED-FOLDER]]
# Exits 77 (SKIP) with the reason when there is no fuzz target.
set -euo pipefail
target="$1"
corpus="$2"
seconds="$3"
unavailable="${4:-}"
seeds="${5:-}"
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
       XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home" \
       TMPDIR="$home"
mkdir -p "$corpus"
folders=("$corpus")
[ -n "$seeds" ] && [ -d "$seeds" ] && folders+=("$seeds")
# The input of a crash or a sanitizer report is kept beside the corpus: replay it with
# "FUZZ-TARGET FILE".
# libFuzzer's own exit code for a crash is 77, which CTest would count as a skip.
"$target" -max_total_time="$seconds" -max_len=4096 -timeout=20 -error_exitcode=1 \
          -artifact_prefix="$(dirname "$corpus")/$(basename "$target")-" "${folders[@]}"
