# shellcheck shell=bash
# Sourced by the end-to-end scripts: a session bus of the run's own.
#
# Qt talks to the session bus (accessibility, the desktop's settings). Without one, libdbus
# starts one itself through dbus-launch where that is installed, which leaves .dbus and dbus-1
# in the home and a daemon running after the run; inside a desktop session the run would reach
# the desktop's bus. So every run gets a bus of its own, which offers no services: nothing is
# started on it, nothing is written into the home, and it ends with the run.
#
# start_session_bus exports DBUS_SESSION_BUS_ADDRESS. Where dbus-daemon is not installed or
# does not come up (it says why), the address names a socket that does not exist: no bus is
# reached and none is started, as on a machine without D-Bus. stop_session_bus ends it.
SESSION_BUS_PID=""
SESSION_BUS_DIR=""

start_session_bus() {
    SESSION_BUS_DIR="$(mktemp -d)"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$SESSION_BUS_DIR/none"
    command -v dbus-daemon >/dev/null || return 0
    cat >"$SESSION_BUS_DIR/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$SESSION_BUS_DIR</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --nofork --nosyslog --config-file="$SESSION_BUS_DIR/bus.conf" --print-address=1 \
        >"$SESSION_BUS_DIR/address" 2>"$SESSION_BUS_DIR/log" &
    SESSION_BUS_PID=$!
    local end=$((SECONDS + 30))
    while [ ! -s "$SESSION_BUS_DIR/address" ]; do
        if ! kill -0 "$SESSION_BUS_PID" 2>/dev/null || [ "$SECONDS" -ge "$end" ]; then
            echo "(no session bus for this run: $(tail -n 1 "$SESSION_BUS_DIR/log"))"
            stop_child "$SESSION_BUS_PID"
            wait "$SESSION_BUS_PID" 2>/dev/null
            SESSION_BUS_PID=""
            return 0
        fi
        sleep 0.05
    done
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$SESSION_BUS_DIR/address")"
    export DBUS_SESSION_BUS_ADDRESS
}

stop_session_bus() {
    if [ -n "$SESSION_BUS_PID" ]; then
        stop_child "$SESSION_BUS_PID"
        wait "$SESSION_BUS_PID" 2>/dev/null
        SESSION_BUS_PID=""
    fi
    [ -z "$SESSION_BUS_DIR" ] || rm -rf "$SESSION_BUS_DIR"
    SESSION_BUS_DIR=""
}
