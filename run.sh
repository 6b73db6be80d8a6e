#!/usr/bin/env bash
# Install what is missing, build, and start Quillet.
set -euo pipefail
# A shell started with no PATH (env -i) searches a default of its own but passes none on, and
# cmake finds its own files through PATH: give what it starts a search path.
printenv PATH >/dev/null || export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
top="$(cd "$(dirname "$0")" && pwd)"
"$top/tools/setup.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display available: start Quillet under a virtual X server with: xvfb-run -a $top/build/src/app/quillet" >&2
    exit 1
fi
exec "$top/build/src/app/quillet"
