#!/usr/bin/env python3
"""Every command that the test and bench scripts call comes from a package that tools/setup.sh
installs, so that ./test.sh passes on a fresh minimal Debian and not only on a machine where
someone once installed a tool by hand.

The commands are read from the scripts: in shell, the words at a command's place (and what
timeout, env, sh -c, until_ok and the like run); in Python, the first item of a subprocess
call's literal list; in C++, the literal program a QProcess starts or findExecutable looks for.
Each is found on the system's search path and mapped to its package with dpkg -S. A package
counts as installed by the set-up when it is on setup.sh's list, is a dependency apt brings
with one of those, or is one that every Debian system has (Essential, or of priority required,
as debootstrap's minbase installs).

Usage: check_commands.py [--list] [TOP]   (TOP defaults to the repository this file is in)
Exits 1 naming each command and the package to add, 0 when all are covered; --list also prints
each command with its package and where it is called.
"""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

SEARCH_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"

# Where dpkg -S cannot tell (the command is not installed here): the package that has it.
KNOWN_PACKAGES = {
    "xprop": "x11-utils", "xwininfo": "x11-utils", "xdpyinfo": "x11-utils",
    "dbus-launch": "dbus-x11", "dbus-run-session": "dbus-daemon", "dbus-daemon": "dbus-daemon",
    "ss": "iproute2", "ip": "iproute2", "ps": "procps", "pgrep": "procps", "pkill": "procps",
    "xvfb-run": "xvfb", "Xvfb": "xvfb", "xdotool": "xdotool", "xclip": "xclip",
    "import": "imagemagick", "strace": "strace", "setfacl": "acl", "getfacl": "acl",
    "pdftotext": "poppler-utils", "pdfinfo": "poppler-utils", "xauth": "xauth",
    "localedef": "libc-bin", "python3": "python3", "lsof": "lsof", "file": "file",
}

BUILTINS = set("""
    . : [ alias bg bind break builtin caller cd command compgen complete compopt continue declare
    dirs disown echo enable eval exec exit export false fc fg getopts hash help history jobs kill
    let local logout mapfile popd printf pushd pwd read readarray readonly return set shift shopt
    source suspend test times trap true type typeset ulimit umask unalias unset wait
""".split())
KEYWORDS = set("if then else elif fi do done while until for in case esac function select time "
               "{ } ! [[ ]]".split())
# Commands that run a command given in their arguments, with the options that take a value.
RUNNERS = {
    "timeout": {"-s", "--signal", "-k", "--kill-after"}, "env": {"-u", "--unset", "-C", "--chdir"},
    "setsid": set(), "nohup": set(), "nice": {"-n"}, "exec": {"-a"}, "sudo": {"-u", "-g"},
    "xargs": {"-n", "-I", "-d", "-P"}, "dbus-run-session": {"--config-file"},
    "setpriv": set(), "runuser": {"-u", "-g"}, "command": set(),
    # The end-to-end scripts' own: until_ok COMMAND..., check WHAT COMMAND...
    "until_ok": set(), "check": set(),
}
# The end-to-end scripts' start_session TOOL... needs each of its arguments on the path.
NAMES_COMMANDS = {"start_session"}
SHELLS = {"sh", "bash", "dash"}


class Shell:
    """The commands a shell script calls, read well enough for the scripts of this project:
    quoting, comments, here-documents, command substitution, case patterns and function
    definitions are understood; code built in variables or eval'd is not."""

    def __init__(self):
        self.commands = set()
        self.functions = set()

    def scan(self, text):
        for words in self.simple_commands(text):
            self.take(words)

    def take(self, words):
        """words: (text, quoted) pairs of one simple command."""
        i = 0
        while i < len(words):
            word, quoted = words[i]
            if not quoted and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=.*", word):
                i += 1  # an assignment before the command
                continue
            break
        else:
            return
        while i < len(words):
            word, quoted = words[i]
            if quoted or "$" in word or word in KEYWORDS:
                return
            self.add(word)
            args = words[i + 1:]
            if word in SHELLS:
                for j, (arg, _) in enumerate(args[:-1]):
                    if arg == "-c":
                        self.scan(args[j + 1][0])
                return
            if word in NAMES_COMMANDS:
                for arg, q in args:
                    if not q and "$" not in arg:
                        self.add(arg)
                return
            if word in ("command", "type", "which") and args and args[0][0] in ("-v", "-P"):
                if len(args) > 1 and not args[1][1] and "$" not in args[1][0]:
                    self.add(args[1][0])
                return
            if word not in RUNNERS:
                return
            takes_value = RUNNERS[word]
            i += 1
            # Skip options, assignments (env), durations (timeout) and quoted descriptions.
            while i < len(words):
                arg, q = words[i]
                if arg in takes_value:
                    i += 2
                elif arg.startswith("-") or (not q and "=" in arg) or re.fullmatch(r"[\d.]+[smhd]?", arg):
                    i += 1
                elif word in ("check", "until_ok") and q:
                    i += 1
                elif "$" in arg and word == "timeout":
                    i += 1  # timeout "$limit" COMMAND
                else:
                    break

    def add(self, word):
        if word in BUILTINS or word in KEYWORDS or not word:
            return
        if "/" in word and not word.startswith("/"):
            return  # a script or program of the project's own
        self.commands.add(word)

    def simple_commands(self, text):
        """Yields each simple command as a list of (word, quoted) pairs; command substitutions
        and process substitutions are yielded as commands of their own."""
        lexer = _Lexer(text, self)
        yield from lexer.commands()


class _Lexer:
    SEPARATORS = {";", "&", "|", "&&", "||", ";;", ";&", ";;&", "|&", "(", ")", "\n"}

    def __init__(self, text, shell):
        self.s = text
        self.i = 0
        self.shell = shell
        self.nested = []  # texts of $(...), `...` and <(...) found on the way
        self.heredocs = []

    def commands(self):
        words = []
        case_depth = []  # for each open case: whether a pattern is expected next
        after_for = False
        while True:
            token = self.token()
            if token is None:
                break
            kind, text, quoted = token
            if kind == "sep":
                if text == "\n" and self.heredocs:
                    self.skip_heredocs()
                if case_depth and text in (";;", ";&", ";;&"):
                    case_depth[-1] = True
                if words:
                    yield from self.finish(words)
                    words = []
                after_for = False
                continue
            if kind == "redirect":
                if not text.endswith("&") and text not in ("<&-", ">&-") and not re.search(r"&\d+$|&-$", text):
                    self.token()  # the file name
                continue
            # A function definition: name() or name ().
            if not words and not quoted and self.peek_function_parens():
                self.shell.functions.add(text.rstrip("()"))
                continue
            if not quoted and text.endswith("()"):
                self.shell.functions.add(text[:-2])
                continue
            if case_depth and case_depth[-1] and not words:
                if text == "esac":
                    case_depth.pop()
                    continue
                self.skip_pattern()
                case_depth[-1] = False
                continue
            if not words and not quoted:
                if text == "case":
                    self.skip_until_in()
                    case_depth.append(True)
                    continue
                if text == "esac" and case_depth:
                    case_depth.pop()
                    continue
                if text in ("for", "select"):
                    after_for = True
                    continue
                if text == "function":
                    name = self.token()
                    if name:
                        self.shell.functions.add(name[1].rstrip("()"))
                    continue
                if text == "[[":
                    self.skip_until("]]")
                    continue
                if text in ("if", "then", "else", "elif", "do", "while", "until", "!", "{", "}",
                            "fi", "done", "time"):
                    if text == "do":
                        after_for = False
                    continue
            if after_for:
                continue
            words.append((text, quoted))
        if words:
            yield from self.finish(words)
        for inner in self.nested:
            yield from _Lexer(inner, self.shell).commands()
        self.nested = []

    def finish(self, words):
        yield words
        for inner in self.nested:
            yield from _Lexer(inner, self.shell).commands()
        self.nested = []

    # --- characters

    def peek(self, n=0):
        j = self.i + n
        return self.s[j] if j < len(self.s) else ""

    def peek_function_parens(self):
        m = re.match(r"[ \t]*\([ \t]*\)", self.s[self.i:])
        if m:
            self.i += m.end()
            return True
        return False

    def skip_pattern(self):
        """A case pattern up to its closing parenthesis."""
        depth = 0
        while self.i < len(self.s):
            c = self.s[self.i]
            if c in "'\"":
                self.quoted(c)
                continue
            self.i += 1
            if c == "(":
                depth += 1
            elif c == ")":
                if depth == 0:
                    return
                depth -= 1

    def skip_until_in(self):
        while True:
            t = self.token()
            if t is None or (t[0] == "word" and t[1] == "in" and not t[2]):
                return

    def skip_until(self, end):
        while True:
            t = self.token()
            if t is None or (t[0] == "word" and t[1] == end):
                return

    def skip_heredocs(self):
        for delimiter, strip in self.heredocs:
            while self.i < len(self.s):
                end = self.s.find("\n", self.i)
                line = self.s[self.i:end if end >= 0 else len(self.s)]
                self.i = end + 1 if end >= 0 else len(self.s)
                if (line.lstrip("\t") if strip else line) == delimiter:
                    break
        self.heredocs = []

    def balanced(self, open_, close):
        """The text up to the matching close, the opening already taken."""
        depth, start = 1, self.i
        while self.i < len(self.s):
            c = self.s[self.i]
            if c == "\\":
                self.i += 2
                continue
            if c in "'\"":
                self.quoted(c)
                continue
            if c == "#" and (self.i == start or self.s[self.i - 1] in " \t\n;"):
                end = self.s.find("\n", self.i)
                self.i = end if end >= 0 else len(self.s)
                continue
            self.i += 1
            if c == open_:
                depth += 1
            elif c == close:
                depth -= 1
                if depth == 0:
                    return self.s[start:self.i - 1]
        return self.s[start:]

    def dollar(self):
        """After a $: takes a substitution or expansion, keeping command texts for later."""
        if self.s.startswith("((", self.i):
            self.i += 2
            self.balanced("(", ")")
            self.i += 1
        elif self.peek() == "(":
            self.i += 1
            self.nested.append(self.balanced("(", ")"))
        elif self.peek() == "{":
            self.i += 1
            self.balanced("{", "}")

    def quoted(self, q):
        """A quoted string from its opening quote; its text, unescaped."""
        self.i += 1
        out = []
        while self.i < len(self.s):
            c = self.s[self.i]
            if c == q:
                self.i += 1
                return "".join(out)
            if q == '"' and c == "\\" and self.peek(1) in '"\\$`\n':
                out.append(self.peek(1))
                self.i += 2
                continue
            if q == '"' and c == "$":
                start = self.i
                self.i += 1
                self.dollar()
                out.append(self.s[start:self.i])
                continue
            if q == '"' and c == "`":
                self.i += 1
                end = self.s.find("`", self.i)
                self.nested.append(self.s[self.i:end])
                self.i = end + 1
                out.append("$`")
                continue
            out.append(c)
            self.i += 1
        return "".join(out)

    def token(self):
        """('sep', text, False), ('redirect', text, False) or ('word', text, quoted)."""
        s = self.s
        while self.i < len(s):
            c = s[self.i]
            if c in " \t":
                self.i += 1
            elif c == "\\" and self.peek(1) == "\n":
                self.i += 2
            elif c == "#":
                end = s.find("\n", self.i)
                self.i = end if end >= 0 else len(s)
            else:
                break
        if self.i >= len(s):
            return None
        c = s[self.i]
        if c == "\n":
            self.i += 1
            return ("sep", "\n", False)
        for op in (";;&", ";;", ";&", "&&", "||", "|&", "&>>", "&>"):
            if s.startswith(op, self.i):
                self.i += len(op)
                return ("redirect", op, False) if op.startswith("&>") else ("sep", op, False)
        m = re.match(r"\d*(<<<|<<-|<<|>>|<>|>&|<&|>\||[<>])(&?-|&\d+)?", s[self.i:])
        if m and not s.startswith("<(", self.i) and not s.startswith(">(", self.i):
            self.i += m.end()
            op = m.group(1)
            if op in ("<<", "<<-"):
                t = self.token()
                if t:
                    self.heredocs.append((t[1], op == "<<-"))
                return ("redirect", m.group(0) + "&", False)  # the delimiter is taken
            if m.group(2):
                return ("redirect", m.group(0) + "&", False)
            return ("redirect", m.group(0), False)
        if s.startswith("((", self.i):
            self.i += 2  # an arithmetic command: no commands in it
            self.balanced("(", ")")
            self.i += 1
            return ("sep", ";", False)
        if c in ";&|()":
            self.i += 1
            return ("sep", c, False)
        # A word: a run of quoted and unquoted parts.
        parts, quoted = [], False
        while self.i < len(s):
            c = s[self.i]
            if c in " \t\n;&|()" and not (c == "(" and parts and parts[-1].endswith("=")):
                if c == "(" and "".join(parts) and self.s.startswith("()", self.i):
                    self.i += 2
                    parts.append("()")
                break
            if c in "<>" and self.peek(1) == "(":
                self.i += 2
                self.nested.append(self.balanced("(", ")"))
                parts.append("$<>")
                continue
            if c in "<>":
                break
            if c in "'\"":
                quoted = quoted or not parts  # quoted from its start: a string, not a name
                parts.append(self.quoted(c))
            elif c == "\\":
                parts.append(self.peek(1))
                self.i += 2
            elif c == "$":
                start = self.i
                self.i += 1
                self.dollar()
                parts.append(s[start:self.i])
            elif c == "`":
                self.i += 1
                end = s.find("`", self.i)
                self.nested.append(s[self.i:end])
                self.i = end + 1
                parts.append("$`")
            elif c == "(" and parts and parts[-1].endswith("="):
                self.i += 1
                # An array assignment, name=(...): only its substitutions run commands.
                self.nested.extend(re.findall(r"\$\(([^()]*)\)", self.balanced("(", ")")))
                parts.append("()")
            else:
                parts.append(c)
                self.i += 1
        return ("word", "".join(parts), quoted)


def python_commands(text):
    found = set()
    for m in re.finditer(r"\b(?:run|Popen|call|check_call|check_output)\(\s*\[\s*[\"']([^\"']+)[\"']", text):
        found.add(m.group(1))
    return found


def cpp_commands(text):
    found = set()
    literal = r'(?:u|QStringLiteral\(\s*)?"([^"\s]+)"'
    for m in re.finditer(r"(?:\.start|execute|startDetached|findExecutable)\(\s*" + literal, text):
        found.add(m.group(1))
    # A helper of the test's own that runs a program with a list of arguments.
    for m in re.finditer(r"\brun\(\s*" + literal + r"(?:_s)?\s*,\s*\{", text):
        found.add(m.group(1))
    for m in re.finditer(r'"((?:/usr)?/s?bin/[^"\s]+)"', text):
        found.add(m.group(1))
    return {c for c in found if c.startswith("/") or re.fullmatch(r"[A-Za-z0-9][\w.+-]*", c)}


def scripts(top):
    """The test and bench files, by kind, and the top-level commands that run them."""
    shell, python, cpp = [], [], []
    for folder in ("tests", "bench"):
        for path in sorted((top / folder).rglob("*")):
            if path.suffix == ".sh":
                shell.append(path)
            elif path.suffix == ".py":
                python.append(path)
            elif path.suffix in (".cpp", ".h"):
                cpp.append(path)
    shell += [top / name for name in ("test.sh", "bench.sh") if (top / name).exists()]
    return shell, python, cpp


def listed_packages(setup):
    text = setup.read_text()
    m = re.search(r"^packages=\((.*?)\)", text, re.S | re.M)
    if not m:
        sys.exit(f"{setup}: no packages=(...) list")
    body = re.sub(r"#.*", "", m.group(1))
    return set(body.split())


def installed():
    """Installed packages: name -> (essential or required, dependency names)."""
    out = subprocess.run(
        ["dpkg-query", "-W", "-f=${Package}\t${db:Status-Status}\t${Essential}\t${Priority}\t"
         "${Pre-Depends}\t${Depends}\t${Provides}\n"],
        capture_output=True, text=True, check=True).stdout
    packages, providers = {}, {}
    for line in out.splitlines():
        name, status, essential, priority, pre, deps, provides = (line.split("\t") + [""] * 7)[:7]
        if status != "installed":
            continue
        packages[name] = (essential == "yes" or priority == "required", pre + ", " + deps)
        for p in provides.split(","):
            if p.strip():
                providers.setdefault(p.split()[0].split(":")[0], []).append(name)
    return packages, providers


def closure(listed, packages, providers):
    """The listed packages and what apt installs with them (without recommends)."""
    seen, todo = set(), [p for p in listed]
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        if name not in packages:
            for provider in providers.get(name, []):
                todo.append(provider)
            continue
        for dep in packages[name][1].split(","):
            choices = [c.strip().split()[0].split(":")[0] for c in dep.split("|") if c.strip()]
            # apt takes the first choice unless another one is installed already.
            present = [c for c in choices if c in packages or c in providers]
            if present:
                todo.append(present[0])
    return seen


def owners(paths):
    """path -> package, from dpkg -S, for the paths a package has."""
    if not paths:
        return {}
    out = subprocess.run(["dpkg", "-S", *sorted(paths)], capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        if line.startswith("diversion by"):
            continue
        package, _, path = line.partition(": ")
        for name in package.split(", "):
            found.setdefault(path.strip(), name.split(":")[0])
    return found


def twins(path):
    """The names dpkg may know a file by on a merged-/usr system."""
    names = {path, os.path.realpath(path)}
    for p in list(names):
        for short, long in (("/bin/", "/usr/bin/"), ("/sbin/", "/usr/sbin/"), ("/lib/", "/usr/lib/")):
            if p.startswith(long):
                names.add(short + p[len(long):])
            elif p.startswith(short):
                names.add(long + p[len(short):])
    return names


def main():
    args = sys.argv[1:]
    listing = "--list" in args
    args = [a for a in args if a != "--list"]
    top = Path(args[0] if args else Path(__file__).resolve().parents[1]).resolve()
    shell_files, python_files, cpp_files = scripts(top)
    shell = Shell()
    where = {}
    for path in shell_files:
        before = set(shell.commands)
        shell.scan(path.read_text(errors="replace"))
        for c in shell.commands - before:
            where.setdefault(c, path)
    commands = {c: where[c] for c in shell.commands - shell.functions}
    for path in python_files:
        for c in python_commands(path.read_text(errors="replace")):
            commands.setdefault(c, path)
    for path in cpp_files:
        for c in cpp_commands(path.read_text(errors="replace")):
            commands.setdefault(c, path)

    listed = listed_packages(top / "tools" / "setup.sh")
    packages, providers = installed()
    brought = closure(listed, packages, providers)
    located = {}
    for command in commands:
        path = command if command.startswith("/") else None
        if path is None:
            path = shutil.which(command, path=SEARCH_PATH)
        if path and os.path.exists(path):
            located[command] = path
    owner_of = owners(set().union(*(twins(p) for p in located.values())) if located else set())

    problems = []
    for command in sorted(commands):
        used = commands[command].relative_to(top)
        if command not in located:
            known = KNOWN_PACKAGES.get(os.path.basename(command))
            problems.append(f"{command} (called in {used}) is not installed here"
                            + (f": add {known} to tools/setup.sh's packages" if known
                               else ": add the package that has it to tools/setup.sh's packages"))
            continue
        package = next((owner_of[p] for p in sorted(twins(located[command])) if p in owner_of), None)
        if listing:
            print(f"{command:24} {package or '-':24} {used}")
        if package is None:
            problems.append(f"{command} (called in {used}) is {located[command]}, which no "
                            "Debian package installs: install it through tools/setup.sh's packages")
        elif package not in brought and not packages.get(package, (False,))[0]:
            problems.append(f"{command} (called in {used}) comes from {package}, which "
                            f"tools/setup.sh does not install: add {package} to its packages")
    for p in problems:
        print("FAIL:", p)
    if problems:
        return 1
    print(f"PASS: {len(commands)} commands, each from a package that tools/setup.sh installs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
