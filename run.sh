#!/usr/bin/env bash
# Install what is missing, build, and start Quillet.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/tools/setup.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display available: start Quillet under a virtual X server with: xvfb-run -a $top/build/src/app/quillet" >&2
    exit 1
fi
exec "$top/build/src/app/quillet"
