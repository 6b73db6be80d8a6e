#!/usr/bin/env bash
# Install what is missing, build, and run the whole test suite. Exits non-zero on any failure.
# ./test.sh --sanitize: the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-sanitize/; any report fails the test that made it.
set -euo pipefail
# A shell started with no PATH (env -i) searches a default of its own but passes none on, and
# cmake finds its own files through PATH: give what it starts a search path.
printenv PATH >/dev/null || export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
top="$(cd "$(dirname "$0")" && pwd)"
build="$top/build"
if [ "${1:-}" = "--sanitize" ]; then
    build="$top/build-sanitize"
    # Any report ends the process with a failure, a leak at its exit too. Qt and fontconfig
    # keep their caches reachable until the end, so no leak of theirs needs suppressing.
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
elif [ $# -gt 0 ]; then
    echo "usage: $0 [--sanitize]" >&2
    exit 2
fi
"$top/tools/setup.sh" "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
