#!/usr/bin/env bash
# Shared by run.sh, test.sh and bench.sh: install what is missing, then configure and build.
# Idempotent: with nothing to install and nothing changed it only asks ninja, which finishes at once.
# With --sanitize it builds the sanitizer configuration into build-sanitize/ instead.
set -euo pipefail
# A shell started with no PATH (env -i) searches a default of its own but passes none on, and
# cmake finds its own files through PATH: give what it starts a search path.
printenv PATH >/dev/null || export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build"
configure=(-DCMAKE_BUILD_TYPE=Release)
if [ "${1:-}" = "--sanitize" ]; then
    build="$top/build-sanitize"
    configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_SANITIZE=ON)
fi

packages=(build-essential cmake ninja-build qt6-base-dev libgl-dev libbenchmark-dev
          fonts-dejavu-core fonts-noto-color-emoji xvfb xdotool xclip imagemagick poppler-utils clang libclang-rt-14-dev
          desktop-file-utils appstream dpkg-dev file acl xauth qt6-base-private-dev python3
          libxxhash-dev pkgconf strace libxcb1-dev
          locales dbus-daemon x11-utils groff-base dosfstools)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing Debian packages: ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "error: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja "${configure[@]}"
fi
cmake --build "$build"
