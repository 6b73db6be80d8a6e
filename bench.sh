#!/usr/bin/env bash
# Build and run the benchmarks; the JSON lands in build/bench/results.json.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/tools/setup.sh"
export QT_QPA_PLATFORM=offscreen
"$top/build/bench/quillet_bench" --benchmark_out="$top/build/bench/results.json" \
    --benchmark_out_format=json "$@"
