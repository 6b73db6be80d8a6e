#!/usr/bin/env python3
"""Builds the Debian package into a temporary folder and checks what it installs beside the
programs: a manual page for each, which renders without warnings and names every option and
command its --help lists, at the version --version says; and /usr/share/doc/quillet with the
README and an uncompressed copyright file.

Usage: package_test.py BUILD_DIR SOURCE_DIR"""
import gzip
import os
import re
import subprocess
import sys
import tempfile

build, source = sys.argv[1], sys.argv[2]
failures = 0


def check(what, ok, detail=""):
    global failures
    print(("PASS: " if ok else "FAIL: ") + what + ("" if ok or not detail else f" ({detail})"))
    if not ok:
        failures += 1


def listed(help_text):
    """The options and commands a --help lists: the first words of its indented lines under
    "Options:" or "Commands:", up to the gap before their description."""
    names, inside = [], False
    for line in help_text.splitlines():
        if re.fullmatch(r"(Options|Commands):", line):
            inside = True
            continue
        if not line.strip():
            inside = False
            continue
        m = re.match(r"  (\S.*?)(?:  |$)", line)
        if inside and m:
            for word in m.group(1).split(", "):
                names.append(word.split(" ")[0])
    return names


with tempfile.TemporaryDirectory() as tmp:
    env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=tmp, XDG_STATE_HOME=tmp,
               XDG_DATA_HOME=tmp, XDG_CACHE_HOME=tmp, XDG_RUNTIME_DIR=tmp)
    out = os.path.join(tmp, "out")
    r = subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                       capture_output=True, text=True, env=env)
    debs = [f for f in os.listdir(out) if f.endswith(".deb")] if os.path.isdir(out) else []
    check("cpack builds one package", r.returncode == 0 and len(debs) == 1, r.stdout + r.stderr)
    if len(debs) != 1:
        sys.exit(1)
    root = os.path.join(tmp, "root")
    subprocess.run(["dpkg-deb", "-x", os.path.join(out, debs[0]), root], check=True)
    usr = os.path.join(root, "usr")

    doc = os.path.join(usr, "share/doc/quillet")
    copyright_file = os.path.join(doc, "copyright")
    check("/usr/share/doc/quillet/copyright, uncompressed",
          os.path.isfile(copyright_file) and
          open(copyright_file, encoding="utf-8").read().startswith("Format: "))
    readme = os.path.join(doc, "README.md.gz")
    with open(os.path.join(source, "README.md"), "rb") as f:
        check("/usr/share/doc/quillet/README.md.gz is the README",
              os.path.isfile(readme) and gzip.open(readme).read() == f.read())

    for program in ("quillet", "quillet-cipher"):
        binary = os.path.join(usr, "bin", program)
        page = os.path.join(usr, "share/man/man1", program + ".1.gz")
        if not os.path.isfile(page):
            check(f"{program}: a manual page in /usr/share/man/man1", False)
            continue
        troff = gzip.open(page).read()
        rendered = subprocess.run(["groff", "-man", "-Tascii", "-ww", "-P", "-cbou"],
                                  input=troff, capture_output=True, env=env)
        check(f"{program}: the manual page renders without warnings",
              rendered.returncode == 0 and not rendered.stderr, rendered.stderr.decode())
        text = rendered.stdout.decode()
        helped = subprocess.run([binary, "--help"], capture_output=True, text=True, env=env)
        help_text = helped.stdout + helped.stderr
        names = listed(help_text)
        check(f"{program}: --help lists options", len(names) >= 2, help_text)
        missing = [n for n in names
                   if not re.search(r"(?<![\w-])" + re.escape(n) + r"(?![\w-])", text)]
        check(f"{program}: the manual page names each of {names}", not missing,
              f"missing: {missing}")
        if program == "quillet":
            version = subprocess.run([binary, "--version"], capture_output=True, text=True,
                                     env=env).stdout.split()
            check(f"{program}: the manual page is of version {version[-1:]}",
                  bool(version) and f"Quillet {version[-1]}" in text)

sys.exit(1 if failures else 0)
