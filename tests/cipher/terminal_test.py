#!/usr/bin/env python3
"""Types keys into quillet-cipher at a pseudo-terminal: the key is decoded in the locale's
encoding, never echoed, and the echo comes back when the prompt is interrupted."""
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

SKIP = 77
runner = sys.argv[1]
tmp = tempfile.TemporaryDirectory()
base_env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG"))}
for name in ("HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
             "XDG_RUNTIME_DIR"):
    base_env[name] = tmp.name
failures = 0


def report(ok, what, detail=""):
    global failures
    print(("PASS: " if ok else "FAIL: ") + what + ("" if ok else " " + detail))
    failures += not ok


def latin1_locale():
    """A Latin-1 locale of our own, or None where it cannot be made."""
    where = os.path.join(tmp.name, "locales")
    os.makedirs(where, exist_ok=True)
    made = subprocess.run(["localedef", "-i", "fr_FR", "-f", "ISO-8859-1",
                           os.path.join(where, "fr_FR.ISO-8859-1")],
                          capture_output=True)
    if made.returncode not in (0, 1) or not os.path.isdir(os.path.join(where, "fr_FR.ISO-8859-1")):
        return None
    return {"LC_ALL": "fr_FR.ISO-8859-1", "LOCPATH": where}


class Prompted:
    """quillet-cipher started with a pseudo-terminal as its controlling terminal, waiting at
    its prompt."""

    def __init__(self, locale_env, stdin=b"plain text"):
        self.master, self.slave = pty.openpty()
        name = os.ttyname(self.slave)
        path = os.path.join(tmp.name, "in")
        with open(path, "wb") as f:
            f.write(stdin)
        env = dict(base_env, **locale_env)
        with open(path, "rb") as source:
            self.proc = subprocess.Popen(
                [runner, "encrypt-hex"], stdin=source,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                # In its own session, the first terminal it opens becomes its controlling one.
                start_new_session=True, preexec_fn=lambda: os.close(os.open(name, os.O_RDWR)))
        self.shown = self.read_until(b"Key: ")

    def read_until(self, wanted, timeout=10):
        seen = b""
        while wanted not in seen:
            ready, _, _ = select.select([self.master], [], [], timeout)
            if not ready:
                raise TimeoutError(f"waited for {wanted!r}, saw {seen!r}")
            try:
                seen += os.read(self.master, 1024)
            except OSError:  # the other side is gone
                break
        return seen

    def echo_on(self):
        return bool(termios.tcgetattr(self.slave)[3] & termios.ECHO)

    def echo_goes_off(self, timeout=5):
        """True when the echo is off by the prompt or soon after it."""
        end = time.monotonic() + timeout
        while self.echo_on():
            if time.monotonic() > end:
                return False
            time.sleep(0.01)
        return True

    def type_and_finish(self, key):
        os.write(self.master, key + b"\n")
        out, err = self.proc.communicate(timeout=10)
        shown = self.read_after_exit()
        return out, err.decode("utf-8", "replace"), shown

    def read_after_exit(self):
        seen = b""
        while select.select([self.master], [], [], 0.2)[0]:
            try:
                chunk = os.read(self.master, 1024)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        return seen

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        os.close(self.master)
        os.close(self.slave)


def with_key_file(codes):
    path = os.path.join(tmp.name, "key")
    with open(path, "wb") as f:
        f.write(codes)
    return subprocess.run([runner, "encrypt-hex", "--key-file", path], input=b"plain text",
                          capture_output=True, env=base_env).stdout


try:
    os.close(os.open("/dev/ptmx", os.O_RDWR))
except OSError as e:
    print(f"SKIP: no pseudo-terminals here ({e})")
    tmp.cleanup()
    sys.exit(SKIP)

utf8 = {"LC_ALL": "C.UTF-8"}
latin1 = latin1_locale()
expected = with_key_file(b"s\xe9cret")  # the key "sécret" in Windows-1252 codes
assert expected, "the key file run gave nothing"

# Typed keys: (name, locale, bytes typed, exit code, output or message)
cases = [
    ("UTF-8 terminal", utf8, "sécret".encode("utf-8"), 0, expected),
    ("C locale takes UTF-8", {"LC_ALL": "C"}, "sécret".encode("utf-8"), 0, expected),
    ("Latin-1 terminal", latin1, "sécret".encode("latin-1"), 0, expected),
    ("Euro sign", utf8, "€".encode("utf-8"), 0, with_key_file(b"\x80")),
    ("no Windows-1252 code", utf8, "k中".encode("utf-8"), 1,
     'the key holds "中" (U+4E2D), which has no Windows-1252 code'),
    ("beyond U+FFFF", utf8, "k😀".encode("utf-8"), 1,
     'the key holds "😀" (U+1F600), which has no Windows-1252 code'),
    ("not the terminal's encoding", utf8, b"s\xe9cret", 1,
     "the typed key is not text in the terminal's encoding (UTF-8)"),
]
for name, locale_env, typed, code, outcome in cases:
    if locale_env is None:
        print(f"SKIP: {name}: no Latin-1 locale can be made here (localedef, locales)")
        continue
    p = Prompted(locale_env)
    try:
        report(not p.echo_on(), f"{name}: no echo by the time of the prompt")
        p.echo_goes_off()
        out, err, shown = p.type_and_finish(typed)
        report(p.proc.returncode == code, f"{name}: exit {code}", f"(exit {p.proc.returncode}, {err})")
        if code == 0:
            report(out == outcome, f"{name}: enciphers as the key file does", f"({out!r} {err})")
        else:
            report(outcome in err and out == b"", f"{name}: refused with a clear message", err)
        report(typed not in shown, f"{name}: the key is not shown", repr(shown))
        report(p.echo_on(), f"{name}: echo back afterwards")
    except subprocess.TimeoutExpired:
        report(False, f"{name}: finishes once the key is typed")
    finally:
        p.close()

# Interrupted at the prompt: the echo is back and the signal ends the program.
for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    p = Prompted(utf8)
    try:
        report(p.echo_goes_off(), f"{sig.name}: no echo at the prompt")
        p.proc.send_signal(sig)
        p.proc.wait(timeout=10)
        report(p.proc.returncode == -sig, f"{sig.name}: ends the program by the signal",
               f"(exit {p.proc.returncode})")
        report(p.echo_on(), f"{sig.name}: echo back after the signal")
    finally:
        p.close()

tmp.cleanup()
sys.exit(1 if failures else 0)
