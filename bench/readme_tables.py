#!/usr/bin/env python3
"""Prints the README's benchmark tables from one run's JSON (build/bench/results.json), each
row beside what bounds it and its target, and whether the target was met in that run, so that
the tables are that run and nothing else.

Usage: bench/readme_tables.py [build/bench/results.json]
"""
import json
import sys


def load(path):
    rows = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        name = b["run_name"]
        for suffix in ("/real_time", "/manual_time"):
            name = name.removesuffix(suffix)
        name = name.split("/iterations:")[0]
        rows[name] = b
    return rows


R = load(sys.argv[1] if len(sys.argv) > 1 else "build/bench/results.json")


def ms(name):
    b = R[name]
    scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale


def c(name, counter):
    return R[name][counter]


def f(x):
    if x >= 100:
        return f"{x:.0f}"
    return f"{x:.3g}"


def t(x):
    return f"{f(x)} ms"


def met(ok):
    return "yes" if ok else "**no**"


def table(head, rows):
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print()


def textbox():
    rows = []
    for name, label, target in [
        ("Load80ColCRLF/50MB", "Load80ColCRLF/50MB", 200),
        ("KeyAtEnd/50MB", "KeyAtEnd/50MB", 2),
        ("KeyInMiddle/50MB", "KeyInMiddle/50MB", 2),
        ("LoadSingleLine/8MB", "LoadSingleLine/8MB", 150),
        ("KeyAtEndOfLine/8MB", "KeyAtEndOfLine/8MB", 5),
        ("KeyInMiddleOfLine/8MB", "KeyInMiddleOfLine/8MB", 5),
        ("ScrollToEndOfLine/8MB", "ScrollToEndOfLine/8MB", 20),
        ("Text/50MB", "Text/50MB (read back after an edit)", None),
    ]:
        q = ms("TextBox/" + name)
        rows.append([label, t(q), t(ms("QPlainTextEdit/" + name)),
                     f"≤ {target} ms" if target else "", met(q <= target) if target else ""])
    rss = c("TextBox/Load80ColCRLF/50MB", "rss_mb")
    rows.append(["peak memory after the 50 MB load (`rss_mb`)", f"{f(rss)} MB",
                 f"{f(c('QPlainTextEdit/Load80ColCRLF/50MB', 'rss_mb'))} MB", "≤ 300 MB",
                 met(rss <= 300)])
    table(["Benchmark", "TextBox (Quillet)", "QPlainTextEdit (no wrap)", "Target (TextBox)", "Met"],
          rows)


def simple(rows):
    out = []
    for name, label, target in rows:
        v = ms(name)
        out.append([label, t(v), f"≤ {target} ms", met(v <= target)])
    table(["Benchmark", "TextBox (Quillet)", "Target", "Met"], out)


def wrap():
    simple([
        ("Wrap/KeyInMiddleOfLine/8MB",
         "Wrap/KeyInMiddleOfLine/8MB (one line of digits, no spaces; window 100 columns)", 5),
        ("Wrap/KeyInMiddleOfLine/8MB/Clusters",
         "Wrap/KeyInMiddleOfLine/8MB/Clusters (accents, skin tones, families and flags)", 5),
        ("Wrap/ShowEnd/8MB", "Wrap/ShowEnd/8MB (the caret to the end of that line, its rows cut afresh)", 20),
        ("Wrap/Resize/8MB", "Wrap/Resize/8MB (100 columns made 90, the caret at the end kept in view)", 20),
        ("Wrap/KeyAtEnd/50MB", "Wrap/KeyAtEnd/50MB (80-column lines in a window 60 columns wide)", 2),
        ("Wrap/Toggle/50MB", "Wrap/Toggle/50MB (Word Wrap turned on: the first paint)", 150),
    ])


def rtl():
    simple([
        ("TextBox/KeyInRightToLeftLine/4000", "TextBox/KeyInRightToLeftLine/4000 (the line laid out whole)", 15),
        ("TextBox/KeyInRightToLeftLine/5000",
         "TextBox/KeyInRightToLeftLine/5000 (laid out in runs placed in visual order)", 15),
        ("TextBox/KeyInRightToLeftLine/1MB",
         "TextBox/KeyInRightToLeftLine/1MB (the runs around the edit cut again, the others moved)", 5),
    ])


def commands():
    rows = []

    def row(label, value, beside, target, ok):
        rows.append([label, value, beside, target, met(ok) if ok is not None else ""])

    for name, label, peak, target_ms, peak_target in [
        ("Open/50MB", "Open/50MB (80-column CR LF)", "peak_mb", 100, 130),
        ("Open/200MB", "Open/200MB", "peak_mb", 400, 480),
        ("Open/SingleLine/100MB", "Open/SingleLine/100MB", "peak_mb", 400, 240),
        ("Open/Windows1252/50MB", "Open/Windows1252/50MB", "peak_mb", 150, None),
        ("Open/1GiB", "Open/1GiB", "peak_mb", 3000, 2458),
    ]:
        v, p = ms(name), c(name, peak)
        beside = f"one `read` + UTF-8 check {t(ms(name + '/read+check'))}"
        if name + "/read+QStringDecoder" in R:
            beside += f"; `read` + `QStringDecoder` {t(ms(name + '/read+QStringDecoder'))}"
        if "Windows1252" in name:
            beside += " (the check stops at the first byte that is not UTF-8)"
        target = f"≤ {target_ms} ms" + (f"; `peak_mb` ≤ {peak_target}" if peak_target else "")
        ok = v <= target_ms and (peak_target is None or p <= peak_target)
        row(f"{label} (`peak_mb` {f(p)})", t(v), beside, target, ok)
    v = ms("Copy/50MB")
    row("Copy/50MB (Select All + Copy of an edited text)", t(v),
        f"one copy of the text {t(ms('Copy/50MB/copy'))}", "≤ 60 ms", v <= 60)
    v, ceil = ms("FindCommand/50MB"), ms("FindCommand/50MB/QString::indexOf")
    row("FindCommand/50MB (Find Next, hit at the end, selection painted)", t(v),
        f"`QString::indexOf` {t(ceil)}", f"≤ 1.3x the ceiling ({t(1.3 * ceil)})", v <= 1.3 * ceil)
    v = ms("EncryptHexCommand/10MB")
    row("EncryptHexCommand/10MB (key, transform, assignment, paint)", t(v),
        f"the cipher core alone {t(ms('EncryptHexCommand/10MB/EncryptHexInto'))}", "≤ 80 ms", v <= 80)
    for name in ("Find/CaseSensitive/50MB", "Find/CaseInsensitive/50MB"):
        row(name, t(ms(name)), f"`QString::indexOf` {t(ms(name + '/QString::indexOf'))}", "", None)
    row("UnWebPagify/50MB", t(ms("UnWebPagify/50MB")),
        f"one copy of the text {t(ms('UnWebPagify/50MB/copy'))}", "", None)
    v, ceil, growth = ms("Save/50MB"), ms("Save/50MB/write+fdatasync"), c("Save/50MB", "peak_growth_mb")
    row(f"Save/50MB (1,000 edits in; `peak_growth_mb` {f(growth)})", t(v),
        f"`write` + `fdatasync` {t(ceil)}", f"≤ 2x the ceiling ({t(2 * ceil)}); peak growth ≤ 60 MB",
        v <= 2 * ceil and growth <= 60)
    v, growth = ms("Save/50MB/LF"), c("Save/50MB/LF", "peak_growth_mb")
    row(f"Save/50MB/LF (the same with LF line ends, saved as LF; `peak_growth_mb` {f(growth)})",
        t(v), f"`write` + `fdatasync` {t(ceil)}",
        f"≤ 2x the ceiling ({t(2 * ceil)}); peak growth ≤ 60 MB", v <= 2 * ceil and growth <= 60)
    v = ms("MainWindow/KeyAtEnd/50MB")
    row("MainWindow/KeyAtEnd/50MB (status bar shown)", t(v),
        f"the window without it {t(ms('MainWindow/KeyAtEnd/50MB/NoStatusBar'))}", "≤ 2 ms", v <= 2)
    ln = ms("MainWindow/KeyAtEnd/50MB/LineNumbers")
    row("MainWindow/KeyAtEnd/50MB/LineNumbers (status bar and line numbers shown)", t(ln),
        f"the row without line numbers {t(v)}", "within 10% or 0.05 ms of it",
        ln <= max(1.1 * v, v + 0.05))
    v = ms("MainWindow/KeyInMiddleOfLine/8MB")
    row("MainWindow/KeyInMiddleOfLine/8MB (status bar shown)", t(v),
        f"the window without it {t(ms('MainWindow/KeyInMiddleOfLine/8MB/NoStatusBar'))}", "≤ 5 ms",
        v <= 5)
    v = ms("ReplaceAll/50MB")
    row("ReplaceAll/50MB (500,000 matches, Match Case off)", t(v),
        f"`QString::replace` {t(ms('ReplaceAll/50MB/QString::replace'))}", "≤ 300 ms", v <= 300)
    row("ReplaceAll/MatchCase/50MB", t(ms("ReplaceAll/MatchCase/50MB")),
        f"`QString::replace` {t(ms('ReplaceAll/MatchCase/50MB/QString::replace'))}", "", None)
    row("FindCommand/IgnoreCase/50MB (F3, Match Case off, hit at the end)",
        t(ms("FindCommand/IgnoreCase/50MB")),
        f"case-insensitive `QString::indexOf` {t(ms('FindCommand/IgnoreCase/50MB/QString::indexOf'))}",
        "", None)
    v, ceil = ms("FindPrevious/50MB"), ms("FindPrevious/50MB/QStringView::lastIndexOf")
    row("FindPrevious/50MB (Match Case off, hit near the start, from the end)", t(v),
        f"`QStringView::lastIndexOf` {t(ceil)}", f"≤ 1.3x the ceiling ({t(1.3 * ceil)})", v <= 1.3 * ceil)
    v, peak = ms("FindRegex/50MB"), c("FindRegex/50MB", "peak_mb")
    one, copy = ms("FindRegex/50MB/QRegularExpression"), ms("FindRegex/50MB/copy+QRegularExpression")
    row(f"FindRegex/50MB (`\\bfox\\w*`, hit at the end of an edited text, the selection's paint "
        f"included; `peak_mb` {f(peak)})", t(v),
        f"`QRegularExpression` on one string {t(one)}; copy from the pieces + `QRegularExpression` "
        f"{t(copy)}; the engine alone, unchecked, {t(ms('FindRegex/50MB/QRegularExpression unchecked'))}",
        f"≤ 1.5x the ceiling ({t(1.5 * copy)}); one copy of the text (≤ 110 MB)",
        v <= 1.5 * copy and peak <= 110)
    v = ms("ReplaceAllRegex/50MB")
    row("ReplaceAllRegex/50MB (`Needle$`, 500,000 matches)", t(v), "", "≤ 500 ms", v <= 500)
    v, ceil = ms("CountMatches/50MB"), ms("CountMatches/50MB/one-thread scan")
    row("CountMatches/50MB (500,000 matches, Match Case off)", t(v),
        f"one-thread case-insensitive scan {t(ceil)}", f"≤ 1.2x the ceiling ({t(1.2 * ceil)})",
        v <= 1.2 * ceil)
    v = ms("CountMatches/KeyDuringCount/50MB")
    row("CountMatches/KeyDuringCount/50MB (a keystroke while the count runs, the matches on "
        "screen marked)", t(v), "", "≤ 2 ms", v <= 2)
    gbs = lambda n: f"{R[n]['bytes_per_second'] / 1e9:.2f} GB/s"
    row("Cipher/EncryptHex (16 MB)", gbs("Cipher/EncryptHex"), f"`memcpy` {gbs('Cipher/memcpy')}", "",
        None)
    for name in ("Cipher/DecryptHex", "Cipher/EncryptBinary", "Cipher/DecryptBinary"):
        row(name, gbs(name), "", "", None)
    row("Check/50MB (the check value of the bytes, XXH3-64)", gbs("Check/50MB"),
        f"a plain byte sum {gbs('Check/50MB/byte sum')}", "", None)
    table(["Benchmark", "Quillet", "Ceiling", "Target", "Met"], rows)


def snapshots():
    rows = []
    v = ms("Snapshot/50MB")
    rows.append(["Snapshot/50MB (after 1,000 scattered edits; with the edit that copies the piece list)",
                 f"{t(v)} ({int(c('Snapshot/50MB', 'pieces')):,} pieces)", "1 ms", met(v <= 1)])
    v, g = ms("Paste/10MB"), c("Paste/10MB", "growth_mb")
    rows.append(["Paste/10MB (at the end of 50 MB, undo snapshot included; `growth_mb`)",
                 f"{t(v)}, {g:.1f} MB", "50 ms, 25 MB", met(v <= 50 and g <= 25)])
    v = ms("Undo/50MB")
    rows.append(["Undo/50MB (back to the snapshot)", t(v), "50 ms", met(v <= 50)])
    h = "UndoHistory/Open/50MB"
    v = ms(h)
    rows.append([f"{h} (the dialog listing 1,000 states of scattered pastes, each row's difference "
                 "found, painted)", f"{t(v)} ({int(c(h, 'rows')):,} rows, {int(c(h, 'pieces')):,} "
                 f"pieces, history {c(h, 'history_mb'):.1f} MB)", "50 ms", met(v <= 50)])
    v = ms("UndoHistory/Restore/50MB")
    rows.append(["UndoHistory/Restore/50MB (an old state put back, undo snapshot first, painted)",
                 t(v), "10 ms", met(v <= 10)])
    v, mx = ms("Journal/KeyAtEnd/50MB"), c("Journal/KeyAtEnd/50MB", "max_ms")
    rows.append(["Journal/KeyAtEnd/50MB (a keystroke with the journal on, each key starting a write; "
                 "`max_ms`: the slowest)", f"{t(v)} (slowest {t(mx)})", "2 ms", met(v <= 2)])
    b = c("Journal/BytesPerMinute/50MB", "bytes_after_base")
    rows.append(["Journal/BytesPerMinute/50MB (ten keys a second for a simulated minute, none sharing "
                 "a write; bytes after the first base)", f"{b / 1000:.0f} KB", "1 MB", met(b <= 1e6)])
    v = ms("Journal/FirstBase/50MB")
    rows.append(["Journal/FirstBase/50MB (first keystroke to the whole text in the journal, "
                 "fdatasync and rename included)", t(v), "1 s", met(v <= 1000)])
    for kind in ("Char", "Word", "Sentence", "Line", "None"):
        name = f"Accessible/SixSegments/{kind}/50MB"
        v = ms(name)
        rows.append([f"{name} (six text units read around the caret by a screen reader)", t(v), "",
                     ""])
    table(["Benchmark", "Quillet", "Target", "Met"], rows)


def fresh():
    rows = []
    for name, label in [
        ("FirstOpen/50MB", "FirstOpen/50MB (80-column CR LF; 7 rounds)"),
        ("FirstOpen/200MB", "FirstOpen/200MB (5 rounds)"),
        ("FirstOpen/SingleLine/100MB", "FirstOpen/SingleLine/100MB (5 rounds)"),
        ("FirstOpen/Windows1252/50MB", "FirstOpen/Windows1252/50MB (7 rounds)"),
        ("FirstOpen/1GiB", "FirstOpen/1GiB (3 rounds)"),
    ]:
        v, ceil = c(name, "median_ms"), c(name, "ceiling_ms")
        hwm, limit = c(name, "hwm_mb"), c(name, "hwm_target_mb")
        rows.append([label, t(v), t(ceil), f"{v / ceil:.2f}x", f"{hwm:.0f} MB",
                     f"≤ 2x the ceiling; VmHWM ≤ {limit:.0f} MB", met(v <= 2 * ceil and hwm <= limit)])
    starts = [c(n, "start_ms") for n in R if n.startswith("FirstOpen/")]
    rows.append(["(the start without a file, painted; median of each row)",
                 f"{f(min(starts))} to {f(max(starts))} ms", "", "", "", "", ""])
    table(["Benchmark (fresh process; median of the rounds)", "Quillet",
           "Ceiling: read + decode into fresh memory", "Ratio", "VmHWM", "Target", "Met"], rows)

    rows = []
    q, r = "ReplaceAll/50MB/Quiet", ms("ReplaceAll/50MB")
    v = ms(q)
    rows.append(["ReplaceAll/50MB/Quiet (the event thread's CPU time from the command until it is "
                 "idle: paint, status bar, the journal's write started and its end handled)", t(v),
                 f"ReplaceAll/50MB {t(r)}; the journal's background write had ended "
                 f"{t(c(q, 'journal_ms'))} after the command", f"≤ 1.5x ReplaceAll/50MB ({t(1.5 * r)})",
                 met(v <= 1.5 * r)])
    d = "FindDialog/50MB"
    search, ceil, dialog = c(d, "search_ms"), c(d, "ceiling_ms"), c(d, "dialog_ms")
    rows.append(["FindDialog/50MB (Find Next in the dialog, Match Case off as it opens, its count "
                 "of the matches finished, word at the end, selection painted)", t(ms(d)),
                 f"the search step alone {t(search)}; case-insensitive `QString::indexOf` {t(ceil)}",
                 f"search ≤ 1.3x `indexOf` ({search / ceil:.2f}x); the dialog adds ≤ 10 ms ({t(dialog)})",
                 met(search <= 1.3 * ceil and dialog <= 10)])
    g = c("TypeUndo/1000/50MB", "growth_mb")
    hk = c("TypeUndo/1000/50MB", "history_kb")
    rows.append(["TypeUndo/1000/50MB (a keystroke and Ctrl+Z, 1,000 times, at the end of 50 MB, "
                 "journal on, the undo history at its bound of 1,000 states)",
                 f"{g:.1f} MB resident growth after the first 100 cycles",
                 f"the history holds {hk:.0f} KB", "≤ 0.2 MB", met(g <= 0.2)])
    table(["Benchmark (warm)", "Quillet", "Beside it", "Target", "Met"], rows)


for part in (textbox, wrap, rtl, commands, snapshots, fresh):
    print(f"<!-- {part.__name__} -->")
    part()
