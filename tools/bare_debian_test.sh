#!/usr/bin/env bash
# For maintainers: runs the README's two commands on a fresh minimal Debian, as a new machine
# would. Each run makes a new system with debootstrap --variant=minbase (bookworm, plus git),
# clones this repository's committed HEAD into it, and runs ./test.sh there with an empty
# environment (env -i), in a mount and process namespace of its own, so nothing it starts or
# mounts outlives it.
#
# Usage: tools/bare_debian_test.sh [root|user|nobus]...   (all three, one after the other, when
# none is named)
#   root   as root, with nothing else installed and no session bus
#   user   as an ordinary user who has sudo, inside a session bus of its own (dbus-run-session)
#   nobus  as root, with dbus-x11 installed (so libdbus could start a bus of its own) but no
#          session bus
#
# Needs root (it asks sudo otherwise) and Debian's package mirror: the one apt's configured
# sources use, or MIRROR=URL. The systems are made under $BARE_DEBIAN_DIR (default
# /var/tmp/quillet-bare-debian) and removed after the run unless KEEP=1; each run's log is kept
# there as NAME.log, the tests' own output as NAME-tests.log, and what they skipped is printed.
# Exits non-zero when any run fails. Runs side by side each build with every CPU, and three such
# builds outgrow 24 GiB: give each a few (taskset -c 0-4 tools/bare_debian_test.sh root & ...).
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
base="${BARE_DEBIAN_DIR:-/var/tmp/quillet-bare-debian}"
suite=bookworm

if [ "$(id -u)" -ne 0 ]; then
    exec sudo MIRROR="${MIRROR:-}" BARE_DEBIAN_DIR="$base" KEEP="${KEEP:-}" "$0" "$@"
fi

# The first bookworm source of apt's, one-line (sources.list) or deb822 (*.sources) form.
apt_mirror() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        # deb [options] URI SUITE COMPONENTS...
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" | awk -v s="$suite" '$1 == "deb" && $3 == s { print $2 }'
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Paragraphs are apart by blank lines; take URIs from one whose Suites hold the suite.
        awk -v s="$suite" 'BEGIN { RS = ""; FS = "\n" }
            { uri = ""; deb = 0; hit = 0
              for (i = 1; i <= NF; i++) {
                  if ($i ~ /^Types:/ && $i ~ /[ \t]deb([ \t]|$)/) deb = 1
                  if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); uri = u[2] }
                  if ($i ~ /^Suites:/) { n = split($i, w, /[ \t]+/); for (j = 2; j <= n; j++) if (w[j] == s) hit = 1 }
              }
              if (deb && hit && uri != "") { print uri; exit } }' "$f"
    done
}
mirror="${MIRROR:-$(apt_mirror | head -n 1)}"
[ -n "$mirror" ] || { echo "error: no $suite source in /etc/apt/sources.list*; give MIRROR=URL" >&2; exit 1; }

if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

# Runs a command inside the system at $1 with /proc, /dev and /sys as a machine has them.
inside() { # root, command...
    local root="$1"
    shift
    unshare --mount --pid --fork --kill-child --propagation private -- bash -c '
        root="$1"; shift
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
        mount --rbind /sys "$root/sys"
        exec chroot "$root" "$@"' inside "$root" "$@"
}

# One run, in a process of its own so that any failing step ends it (set -e).
one() { # scenario
    local name="$1" root="$base/$1"
    echo "mirror: $mirror; repository: $repo at $(git -C "$repo" rev-parse --short HEAD)"
    debootstrap --variant=minbase --include=git "$suite" "$root" "$mirror"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    git -C "$repo" bundle create "$root/tmp/quillet.bundle" HEAD
    chmod 644 "$root/tmp/quillet.bundle"
    local clone=(git -c advice.detachedHead=false clone -q /tmp/quillet.bundle)
    case "$name" in
        root)
            inside "$root" "${clone[@]}" /root/quillet
            inside "$root" /usr/bin/env -i /bin/bash -c 'cd /root/quillet && ./test.sh'
            ;;
        user)
            inside "$root" apt-get update -qq
            inside "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq sudo dbus-daemon
            inside "$root" useradd --create-home --shell /bin/bash tester
            echo 'tester ALL=(ALL) NOPASSWD: ALL' > "$root/etc/sudoers.d/tester"
            chmod 440 "$root/etc/sudoers.d/tester"
            inside "$root" setpriv --reuid=tester --regid=tester --init-groups \
                /usr/bin/env -i HOME=/home/tester /bin/bash -c \
                "${clone[*]} ~/quillet && cd ~/quillet && dbus-run-session -- ./test.sh"
            ;;
        nobus)
            inside "$root" apt-get update -qq
            inside "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq dbus-x11
            inside "$root" "${clone[@]}" /root/quillet
            inside "$root" /usr/bin/env -i /bin/bash -c 'cd /root/quillet && ./test.sh'
            ;;
        *) echo "unknown run: $name (root, user or nobus)"; return 2 ;;
    esac
}
if [ "${1:-}" = "--one" ]; then
    one "$2"
    exit
fi

run() { # scenario
    local name="$1" root="$base/$1" log="$base/$1.log" code=0
    echo "=== $name: a fresh $suite (minbase) in $root, log in $log"
    rm -rf "$root"
    mkdir -p "$root"
    "$0" --one "$name" > "$log" 2>&1 || code=$?
    # What ctest said at the end, and which tests did not run or failed, beside the verdict.
    grep -E 'tests passed|tests failed out of' "$log" | tail -n 1 || true
    sed -n '/^The following tests did not run:/,/^$/p;/^The following tests FAILED:/,/^$/p' "$log"
    # Each test's own output, kept, and what the tests skipped inside there and why.
    local tests
    tests="$(ls "$root"/{root,home/tester}/quillet/build/Testing/Temporary/LastTest.log 2>/dev/null |
             head -n 1)" || true
    if [ -n "$tests" ]; then
        cp "$tests" "$base/$name-tests.log"
        grep -E '^SKIP' "$base/$name-tests.log" | sed 's/^/  /' | sort | uniq || true
    fi
    if [ "$code" -eq 0 ]; then echo "PASS: $name"; else echo "FAIL: $name (exit $code; see $log)"; fi
    if [ -z "${KEEP:-}" ]; then
        # The mounts lived in the run's own namespace; none may be left before removing.
        if grep -qF " $root/" /proc/self/mountinfo; then
            echo "left $root in place: something is still mounted in it"
        else
            rm -rf "$root"
        fi
    fi
    return "$code"
}

mkdir -p "$base"
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(root user nobus)
failed=()
for s in "${scenarios[@]}"; do run "$s" || failed+=("$s"); done
if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]}"
    exit 1
fi
echo "all passed: ${scenarios[*]}"
