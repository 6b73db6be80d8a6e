# Sourced by the end-to-end scripts. Keys typed into a dialog before it has the keyboard focus are
# lost, so a script types only into a focused dialog and, before pressing Return, reads the field
# back with field_holds.
#
# field_holds TEXT selects everything in the focused text field, copies it, and waits (up to
# 30 s) until the clipboard holds exactly TEXT; otherwise it prints what the field holds and
# returns 1. It leaves the caret at the end of the field. Needs xdotool and xclip. Not for
# password fields: they refuse to copy.
_clipboard() { xclip -o -selection clipboard 2>/dev/null; }
field_holds() {
    xdotool key --delay 40 ctrl+a ctrl+c
    local end=$((SECONDS + 30))
    until [ "$(_clipboard)" = "$1" ]; do
        if [ "$SECONDS" -ge "$end" ]; then
            _clipboard
            return 1
        fi
        sleep 0.05
    done
    xdotool key End
}
