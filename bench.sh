#!/usr/bin/env bash
# Build and run the benchmarks; the JSON lands in build/bench/results.json.
set -euo pipefail
# A shell started with no PATH (env -i) searches a default of its own but passes none on, and
# cmake finds its own files through PATH: give what it starts a search path.
printenv PATH >/dev/null || export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
top="$(cd "$(dirname "$0")" && pwd)"
"$top/tools/setup.sh"
export QT_QPA_PLATFORM=offscreen
"$top/build/bench/quillet_bench" --benchmark_out="$top/build/bench/results.json" \
    --benchmark_out_format=json "$@"
