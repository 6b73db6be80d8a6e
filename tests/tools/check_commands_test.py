#!/usr/bin/env python3
"""The command check reads the commands out of the shell constructs the scripts use, and fails
naming the command and the package when a script calls a tool that the set-up does not install."""

import subprocess
import sys
import tempfile
from pathlib import Path

TOOLS = Path(__file__).resolve().parents[2] / "tools"
sys.path.insert(0, str(TOOLS))
import check_commands  # noqa: E402

failures = 0


def report(ok, what, detail=""):
    global failures
    print(("PASS: " if ok else "FAIL: ") + what + ("" if ok else f" ({detail})"))
    failures += not ok


# Shell text: the commands it calls (the functions among them, such as until_ok, are left out
# later, where every script's functions are known).
SHELL = {
    "pipeline and lists": ("a | b && c || d; e & f", {"a", "b", "c", "d", "e", "f"}),
    "assignments and redirections first": ("X=1 2>/dev/null Y=\"$z\" cmd arg > out", {"cmd"}),
    "command substitution, bare and quoted": ('x=$(one "$(two)") y="$(three | four)" `five`',
                                             {"one", "two", "three", "four", "five"}),
    "a variable or a path of its own is no tool": ('"$app" --help; ./build.sh; $run x', set()),
    "an absolute path is checked as itself": ("/usr/bin/setpriv --reuid=1 x", {"/usr/bin/setpriv"}),
    "builtins and keywords": ("if [ -n x ]; then echo; elif test 1; then :; fi; while read l; do break; done",
                              set()),
    "[[ ]] and arithmetic hold no commands": ("[[ $a == b ]] && (( 1 << 2 )) && ok", {"ok"}),
    "runners: timeout, env, setsid, until_ok": (
        'timeout 5 one; timeout "$limit" two; env -u DISPLAY A=1 three; setsid four; until_ok five -s',
        {"timeout", "one", "two", "env", "three", "setsid", "four", "until_ok", "five"}),
    "sh -c runs its string": ("until_ok sh -c \"xprop -id '$1'; [ \\\"\\$(xwininfo)\\\" = x ]\"",
                              {"until_ok", "sh", "xprop", "xwininfo"}),
    "command -v names a command": ("command -v dbus-daemon >/dev/null || exit", {"dbus-daemon"}),
    "start_session names its tools": ("start_session Xvfb xdotool", {"start_session", "Xvfb", "xdotool"}),
    "a here-document's body is data": ("python3 - <<'PY'\nimport os\nnotacommand x\nPY\nafter",
                                       {"python3", "after"}),
    "comments": ("# grep in a comment\nsed -n p # cut", {"sed"}),
    "case patterns": ('case "$x" in\n  *" $id "*) ;;\n  yes|no) act ;;\n  *) other ;;\nesac\nnext',
                      {"act", "other", "next"}),
    "for lists and function names": ("for f in a b; do use \"$f\"; done\nname() { body; }\nname",
                                     {"use", "body", "name"}),
    "a line continued": ("first \\\n  --arg\nsecond", {"first", "second"}),
    "process substitution": ("diff <(left) >(right)", {"diff", "left", "right"}),
    "an array's words are data, its substitutions run": ('a=(x y)\nb=($(printf x | sort -n))',
                                                        {"sort"}),
}
for what, (text, expected) in SHELL.items():
    shell = check_commands.Shell()
    shell.scan(text)
    report(shell.commands == expected, f"shell: {what}", f"found {sorted(shell.commands)}")

report(check_commands.python_commands('subprocess.run(["localedef", "-i"], x)\nPopen([runner])')
       == {"localedef"}, "python: a subprocess call's literal program")
report(check_commands.cpp_commands(
    'p.start(u"pdftotext"_s, {a}); QProcess::execute(u"chattr"_s, {}); run(u"mnuSave"_s);\n'
    'run(u"mount"_s, {x}); findExecutable(u"strace"_s); QString s = u"/usr/bin/setpriv"_s;')
       == {"pdftotext", "chattr", "mount", "strace", "/usr/bin/setpriv"},
       "c++: QProcess programs, a run helper with arguments, a path; not a menu command")


def check(packages, files):
    """Runs the check on a small tree of its own: setup.sh with these packages, and files."""
    with tempfile.TemporaryDirectory() as top:
        (Path(top) / "tools").mkdir()
        (Path(top) / "tools" / "setup.sh").write_text(
            "#!/bin/sh\npackages=(" + "\n    ".join(packages) + ")\n")
        for name, text in files.items():
            path = Path(top) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        r = subprocess.run([sys.executable, str(TOOLS / "check_commands.py"), top],
                           capture_output=True, text=True)
        return r.returncode, r.stdout + r.stderr


# xprop comes with x11-utils, which tools/setup.sh installs, so it is here to map.
code, out = check(["xvfb"], {"tests/e2e/run.sh": 'class="$(xprop -id "$w" WM_CLASS)"\n'})
report(code == 1 and "xprop" in out and "add x11-utils" in out,
       "a tool of a package not on the list fails, naming the command and the package", out)
code, out = check(["x11-utils"], {"tests/e2e/run.sh": 'xprop -root\n'})
report(code == 0, "the same tool passes once its package is listed", out)
code, out = check([], {"bench/x.sh": "cmp -s a b; grep x y | sort\n"})
report(code == 0, "tools every Debian system has need no listing", out)
code, out = check(["imagemagick"], {"tests/e2e/shot.sh": "import -window root x.png\n"})
report(code == 0, "a tool of a package that a listed one depends on passes", out)
code, out = check([], {"tests/files/tst_x.cpp": 'QProcess::execute(u"xprop"_s, {});\n'})
report(code == 1 and "xprop" in out and "x11-utils" in out, "a C++ test's program is checked", out)
code, out = check(["xvfb"], {"tests/a.sh": "quillet-no-such-tool --x\n"})
report(code == 1 and "quillet-no-such-tool" in out and "not installed" in out,
       "a tool that is not installed at all fails, naming it", out)

sys.exit(1 if failures else 0)
