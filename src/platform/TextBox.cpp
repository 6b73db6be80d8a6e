/*
 * Implements a plain-text editing widget that measures and draws its own lines. The characters
 * live in m_buffer; typing, input methods, assignments to a range and undo go through replace(),
 * which brings the width caches, undo step, caret, scroll bars and screen into line before it
 * tells listeners. Measuring goes through walk(), which cuts a line into runs for a visitor;
 * painting, xOf() and positionInLine() share it, so that clicks and drawing agree. Lines for which
 * bidiLine() gives a layout use that instead. Long lines keep checkpoints, which must be corrected
 * or dropped with an edit.
 */
#include "platform/TextBox.h"

#include "platform/TextBoxAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cmath>

namespace Platform {
namespace {

constexpr char16_t CR = 13;
constexpr char16_t LF = 10;
constexpr double Margin = 3;         // pixels left of the text and right of the widest line
constexpr qsizetype RunLength = 256; // a run is measured and drawn in one piece
// From this length on a line gets an entry in m_longLines, so that measuring can begin near the
// wanted place and not at the line's start.
constexpr qsizetype LongLineLength = 4096;
// The least distance between two checkpoints of a long line. They sit on run starts, so the real
// distance may be larger.
constexpr qsizetype CheckpointEvery = 2048;
constexpr qsizetype FetchBlock = 4096;
constexpr qsizetype WordWindow = 1024; // how far word and grapheme steps look around the caret
// Once this many entries exist, the oldest makes way for a new one.
constexpr size_t MaxLongLines = 32;

bool isBreak(QChar c) {
    return c.unicode() == CR || c.unicode() == LF;
}

// True when the text has no tab and no control, and every character is measured from the
// advance table.
bool isSimpleText(QStringView text) {
    for (QChar c : text)
        if (!TextMetrics::isSimple(c.unicode()))
            return false;
    return true;
}

QFont paintFont(QFont f) {
    // Without shaping, plain text is measured exactly by the table of advances.
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
    // With kerning, a character's advance would depend on its neighbour, and a sum of single
    // advances would no longer match what is drawn.
    f.setKerning(false);
    return f;
}

} // namespace

// A piece of a line that is measured and drawn in one go. Tab and Control runs hold one character
// and are not simple. A Text run is simple when its width is the sum of its characters' advances;
// otherwise its characters may shape each other, and it must be measured as a whole.
struct TextBox::Run {
    enum Kind { Text, Tab, Control };
    qsizetype rel; // start, relative to the line's start
    qsizetype len;
    // pixels from the line's start, without margin or scrolling
    double x;
    double width;
    Kind kind;
    bool simple;
    QStringView text; // valid until the walker moves on
};

// Adds to `w` the advances of the printable ASCII characters from p[j] up to `limit`; gives
// where they end. Kept apart so that the sum stays in a register.
[[gnu::noinline]] static qsizetype sumAscii(const char16_t* p, qsizetype j, qsizetype limit,
                                            const float* advances, double& w) {
    // Four sums side by side, four characters at a time, so that no addition waits for the
    // one before it.
    auto plain = [](char16_t c) { return c >= 0x20 && c < 0x7F; };
    // The width so far enters one of the sums, so the total at the end includes it.
    double s0 = w, s1 = 0, s2 = 0, s3 = 0;
#ifdef __SSE2__
    // Eight at a time while all eight are printable ASCII (0x20 to 0x7E: less than 0x5F
    // after subtracting 0x20, compared as signed after flipping the sign bit).
    const __m128i base = _mm_set1_epi16(0x20), flip = _mm_set1_epi16(short(0x8000));
    const __m128i bound = _mm_set1_epi16(short(0x5F ^ 0x8000));
    for (; j + 8 <= limit; j += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
        // Worked through: 'A' is 0x41, less 0x20 is 0x21, flipped 0x8021, which as a signed number
        // is below 0x805F. 0x7F gives 0x805F itself and fails; 0x1F wraps to 0xFFFF, flips to
        // 0x7FFF and fails too.
        const __m128i off = _mm_xor_si128(_mm_sub_epi16(units, base), flip);
        // A character yields two mask bits, so 0xFFFF means that all eight passed. Otherwise the
        // loops below take the plain characters that come before the first other one.
        if (_mm_movemask_epi8(_mm_cmplt_epi16(off, bound)) != 0xFFFF)
            break;
        s0 += advances[p[j]];
        s1 += advances[p[j + 1]];
        s2 += advances[p[j + 2]];
        s3 += advances[p[j + 3]];
        s0 += advances[p[j + 4]];
        s1 += advances[p[j + 5]];
        s2 += advances[p[j + 6]];
        s3 += advances[p[j + 7]];
    }
#endif
    for (; j + 4 <= limit && plain(p[j]) && plain(p[j + 1]) && plain(p[j + 2]) && plain(p[j + 3]);
         j += 4) {
        s0 += advances[p[j]];
        s1 += advances[p[j + 1]];
        s2 += advances[p[j + 2]];
        s3 += advances[p[j + 3]];
    }
    double sum = (s0 + s1) + (s2 + s3);
    for (; j < limit && plain(p[j]); ++j)
        sum += advances[p[j]];
    w = sum;
    return j;
}

// Cuts a line into runs: a tab or a control is a run of its own; other characters form runs of
// about
// RunLength, cut only between two simple characters so that no cluster is split. The text is
// fetched from the buffer in blocks, so a long line is never copied whole.
class TextBox::RunWalker {
public:
    // `from` must be the start of a run, with x as the width of the text before it. The block is
    // empty at first, so the first ch() fetches one.
    RunWalker(const TextBuffer& b, const TextMetrics& m, qsizetype lineStart, qsizetype length,
              Checkpoint from)
        : m_b(b), m_m(m), m_start(lineStart), m_len(length), m_rel(from.rel), m_x(from.x),
          m_bufRel(from.rel) {}

    double x() const { return m_x; }

    // Gives the run at the current place and moves past it; false at the line's end. m_x adds up
    // the widths on the way, which is how a run learns where it starts.
    bool next(Run& r) {
        if (m_rel >= m_len)
            return false;
        const char16_t first = ch(m_rel);
        if (first == u'\t' || TextMetrics::isControl(first)) {
            const bool tab = first == u'\t';
            // A tab's width depends on where it begins: with stops at 32 and 64 pixels, a tab at x
            // = 40 is 24 wide.
            const double w = tab ? m_m.nextTabStop(m_x) - m_x : m_m.controlWidth(first);
            r = {m_rel, 1, m_x, w, tab ? Run::Tab : Run::Control, false, view(m_rel, 1)};
            m_x += w;
            ++m_rel;
            return true;
        }
        qsizetype j = m_rel;
        bool simple = true;
        double w = 0;
        bool cut = false;
        while (!cut && j < m_len) {
            (void)ch(j); // fetches the block holding j; the loop below reads it directly
            // Shifted so that positions relative to the line index the block directly. It has to
            // be taken again after each ch(), which may have replaced the block.
            const char16_t* p = reinterpret_cast<const char16_t*>(m_buf.constData()) - m_bufRel;
            const qsizetype stop = std::min(m_len, m_bufRel + m_buf.size());
            for (; j < stop; ++j) {
                const char16_t c = p[j];
                // Printable ASCII, most of any text: simple, and summed in a tight loop.
                if (c >= 0x20 && c < 0x7F && j - m_rel < RunLength) {
                    // The sum stops at the block's end or at RunLength, whichever comes first. At
                    // least the character at j is taken, so the loop moves on.
                    const qsizetype limit = std::min(stop, m_rel + RunLength);
                    j = sumAscii(p, j, limit, m_m.asciiAdvances(), w) - 1; // ++j follows
                    continue;
                }
                if (c == u'\t' || TextMetrics::isControl(c)) {
                    cut = true;
                    break;
                }
                const qsizetype n = j - m_rel;
                if (n >= RunLength) {
                    if (TextMetrics::isSimple(p[j - 1]) && TextMetrics::isSimple(c)) {
                        cut = true;
                        break;
                    }
                    // Text without two simple neighbours, such as a long stretch of shaped script,
                    // would otherwise grow one endless run. From 1024 characters on it is cut
                    // anyway, though not between the halves of a surrogate pair.
                    if (n >= 4 * RunLength && !QChar::isLowSurrogate(c)) {
                        cut = true;
                        break;
                    }
                }
                if (TextMetrics::isSimple(c))
                    w += m_m.advance(c);
                else
                    simple = false;
            }
        }
        const QStringView text = view(m_rel, j - m_rel);
        // One character that is not simple makes the sum useless: the run is measured again as a
        // whole.
        if (!simple)
            w = m_m.fm().horizontalAdvance(text.toString());
        r = {m_rel, j - m_rel, m_x, w, Run::Text, simple, text};
        m_x += w;
        m_rel = j;
        return true;
    }

private:
    char16_t ch(qsizetype rel) {
        if (rel >= m_bufRel + m_buf.size()) {
            // Keep the current run, fetch the next block after it.
            const qsizetype from = m_rel;
            // The new block starts at the run's start and not at `rel`, so that the run lies in
            // one piece and view() can point into it. With a run from 4000 and rel 4096, 4192
            // characters are fetched from 4000. Views of earlier runs end here.
            m_buf = m_b.mid(m_start + from, std::max(FetchBlock, rel - from + FetchBlock));
            m_bufRel = from;
        }
        return m_buf.constData()[rel - m_bufRel].unicode();
    }
    QStringView view(qsizetype rel, qsizetype n) const {
        return QStringView(m_buf).mid(rel - m_bufRel, n);
    }

    const TextBuffer& m_b;
    const TextMetrics& m_m;
    qsizetype m_start;
    qsizetype m_len;
    qsizetype m_rel;
    double m_x;
    QString m_buf;
    qsizetype m_bufRel;
};

// The metrics must exist before updateScrollBars(), which needs the line height. Key compression
// is off so that key presses are not merged into one event. The scroll bars stay on, so the
// viewport's size does not depend on the text.
TextBox::TextBox(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallTextBoxAccessibility();
    m_metrics = std::make_unique<TextMetrics>(paintFont(font()));
    m_foreColor = palette().color(QPalette::Text);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    updateScrollBars();
}

TextBox::~TextBox() = default;

// ---- content ---------------------------------------------------------------------------

QString TextBox::Text() const {
    return m_buffer.text();
}

void TextBox::SetText(const QString& text) {
    SetText(QString(text)); // shares the characters, copies nothing
}

// A text beyond MaxLength is refused and an equal one is skipped; either way the caret, the undo
// step and the scroll position stay, and no Change is sent. The old text is built as a string only
// while an accessibility client listens, since that may cost a large copy.
void TextBox::SetText(QString&& text) {
    if (text.size() > MaxLength || m_buffer.equals(text))
        return;
    const QString removed = QAccessible::isActive() ? m_buffer.text() : QString();
    m_buffer.setText(text);
    afterWholeText(removed, text);
}

TextSnapshot TextBox::Snapshot() const {
    return m_buffer.snapshot();
}

void TextBox::SetText(const TextSnapshot& text) {
    if (text.size() > MaxLength || m_buffer.equals(text))
        return;
    // Asked once and kept, so that the old and the new text are both turned into strings or
    // neither is.
    const bool tell = QAccessible::isActive();
    const QString removed = tell ? m_buffer.text() : QString();
    m_buffer.setText(text);
    afterWholeText(removed, tell ? text.toString() : QString());
}

// Starts afresh once m_buffer holds a whole new text: positions, widths and the undo step of the
// old one mean nothing now. Listeners are told last, when caret and scroll bars fit the new text,
// because they may read the box at once.
void TextBox::afterWholeText(const QString& removed, const QString& inserted) {
    m_longLines.clear();
    m_undo.reset();
    m_preedit.clear();
    m_anchor = m_caret = 0;
    m_desiredX = -1;
    // Set to zero first, since noteWidth() only raises it. The line with the most characters
    // stands for the widest, which saves measuring the whole text.
    m_widest = 0;
    noteWidth(lineWidth(m_buffer.longestLine()));
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
    notifyAccessibility(0, removed, inserted);
    emit Change();
    noteSelection();
}

QString TextBox::SelText() const {
    return m_buffer.mid(SelStart(), SelLength());
}

// With nothing selected this inserts at the caret. The caret ends after the new text, with nothing
// selected.
void TextBox::SetSelText(const QString& text) {
    replace(SelStart(), SelLength(), text, EditKind::Assigned);
}

void TextBox::replaceRange(qsizetype pos, qsizetype removed, const QString& text) {
    replace(pos, removed, text, EditKind::Assigned);
}

qsizetype TextBox::SelStart() const {
    return std::min(m_anchor, m_caret);
}

qsizetype TextBox::SelLength() const {
    return std::abs(m_caret - m_anchor);
}

// Also drops the selection, so a caller who wants one sets the start first and the length after
// it. A position inside a surrogate pair moves back to the pair's start.
void TextBox::SetSelStart(qsizetype start) {
    m_desiredX = -1;
    setCaret(snap(std::clamp<qsizetype>(start, 0, length()), false), false);
}

void TextBox::SetSelLength(qsizetype n) {
    const qsizetype start = SelStart();
    // The end snaps forward, so a pair that is half covered is selected whole. A negative length
    // counts as 0, and a long one stops at the text's end: start 8 and length 5 in 10 characters
    // select 2.
    const qsizetype end =
        snap(std::clamp<qsizetype>(start + std::max<qsizetype>(n, 0), start, length()), true);
    m_anchor = start;
    m_caret = end;
    m_desiredX = -1;
    ensureCaretVisible();
    viewport()->update();
    noteSelection();
}

// Positions here count from 1: the result is the place of the match, 0 when there is none, and -1
// when `progress` asked to stop. A start outside the text, and so any start in an empty one, gives
// 0.
qsizetype TextBox::SearchText(qsizetype start, QStringView what, bool matchCase,
                              const std::function<bool(qint64, qint64)>& progress) const {
    if (start < 1 || start > length())
        return 0;
    // Steps long enough to cost nothing more than one search, short enough to answer Cancel.
    constexpr qsizetype Step = qsizetype(16) << 20;
    const auto cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype from = start - 1; from < length(); from += Step) {
        const qsizetype at = m_buffer.indexOf(what, from, cs, from + Step);
        if (at >= 0)
            return at + 1;
        // Progress is asked only between steps, so a text shorter than one step is searched
        // without a call. The numbers count from the search's start, not from the text's.
        if (from + Step < length() && progress &&
            !progress(from + Step - (start - 1), length() - (start - 1)))
            return -1;
    }
    return 0;
}

void TextBox::SetForeColor(const QColor& color) {
    m_foreColor = color;
    viewport()->update();
}

void TextBox::Undo() {
    if (!m_undo)
        return;
    // A copy, because m_undo is overwritten below while the old edit is still needed.
    const Edit e = *m_undo;
    // Typing "ab" at 5 left removed "" and inserted "ab": two characters at 5 are replaced by
    // nothing. UndoRedo keeps replace() from recording this as a new edit.
    replace(e.pos, e.inserted.size(), e.removed, EditKind::UndoRedo);
    // A second Undo puts the edit back.
    m_undo = Edit{e.pos, e.inserted, e.removed, false};
    // What came back is selected; when nothing came back this is just the caret at the edit.
    m_anchor = e.pos;
    m_caret = e.pos + e.removed.size();
    ensureCaretVisible();
    viewport()->update();
    noteSelection();
}

// Moves a position that lies between the two halves of a surrogate pair to one side of it; other
// positions come back unchanged. Both ends of the text are left alone, as they have no neighbour
// to check.
qsizetype TextBox::snap(qsizetype pos, bool forward) const {
    if (pos > 0 && pos < length() && m_buffer.at(pos).isLowSurrogate() &&
        m_buffer.at(pos - 1).isHighSurrogate())
        return forward ? pos + 1 : pos - 1;
    return pos;
}

// The path for changes to part of the text. Facts about the old lines are gathered first, as they
// are lost once the buffer changes; then come the caches, the undo step, the caret, the scroll
// bars and the screen, and at last the listeners, who then see a finished state.
void TextBox::replace(qsizetype pos, qsizetype removed, const QString& inserted, EditKind kind) {
    pos = std::clamp<qsizetype>(pos, 0, length());
    removed = std::clamp<qsizetype>(removed, 0, length() - pos);
    if (length() - removed + inserted.size() > MaxLength)
        return; // refused whole rather than cut short
    const QString removedText = m_buffer.mid(pos, removed);
    // Nothing changes, so there is no undo step and no Change; only the caret moves, as it would
    // after a real edit.
    if (removedText == inserted) {
        m_anchor = m_caret = pos + inserted.size();
        ensureCaretVisible();
        viewport()->update();
        noteSelection();
        return;
    }

    const qsizetype lineBefore = m_buffer.lineOf(pos);
    const qsizetype lineStartBefore = m_buffer.lineStart(lineBefore);
    // A range that reaches into the line's break fails this test, because removing part of a break
    // can join or split lines.
    const bool withinOneLine = pos + removed <= m_buffer.lineContentEnd(lineBefore) &&
                               std::none_of(inserted.begin(), inserted.end(), isBreak);
    // Only that line changes on screen when the old caret and selection were on it too.
    const bool onlyThisLine = withinOneLine && m_buffer.lineOf(m_anchor) == lineBefore &&
                              m_buffer.lineOf(m_caret) == lineBefore;
    // How the edit changes the width of its line, where that can be told without measuring
    // the line again.
    std::optional<double> widthChange;
    if (withinOneLine) {
        // Three cases travel in widthChange: empty for an edit across lines, NAN for one line
        // whose new width must be measured, and a number where the difference is known from the
        // advances.
        widthChange = NAN;
        if (isSimpleText(inserted) && isSimpleText(removedText))
            widthChange = m_metrics->runWidth(inserted) - m_metrics->runWidth(removedText);
    }

    m_buffer.replace(pos, removed, inserted);
    // The line start taken before the edit still holds, as it lies at or before pos and the edit
    // touches nothing ahead of pos.
    updateLongLinesForEdit(pos, removed, inserted.size(), lineStartBefore, widthChange);

    // After "a" typed at 10, a "b" at 11 meets 10 + 1 and joins it. Typing that replaces a
    // selection starts a new step, as does typing elsewhere. Backspace counts as typing too, so
    // letters typed right after it join its step.
    if (kind == EditKind::Typed && m_undo && m_undo->typing && removed == 0 &&
        pos == m_undo->pos + m_undo->inserted.size()) {
        m_undo->inserted += inserted; // consecutive typing undoes as one
    } else if (kind != EditKind::UndoRedo) {
        m_undo = Edit{pos, removedText, inserted, kind == EditKind::Typed};
    }

    m_anchor = m_caret = pos + inserted.size();
    m_desiredX = -1;
    // Must come before the scroll bars are set and the caret is shown, or the horizontal range
    // could be too short for the new text.
    noteEditedLinesWidth(m_buffer.lineOf(pos), m_buffer.lineOf(pos + inserted.size()));
    updateScrollBars();
    ensureCaretVisible(); // a scroll repaints everything on its own
    restartBlink();
    if (onlyThisLine)
        updateLine(lineBefore);
    else
        viewport()->update();
    notifyAccessibility(pos, removedText, inserted);
    emit Change();
    noteSelection();
}

void TextBox::noteEditedLinesWidth(qsizetype firstLine, qsizetype lastLine) {
    // Measuring every line of a large paste would cost more than the paste: as for a whole new
    // text, the line with the most characters stands for the widest.
    constexpr qsizetype MeasureAllUpTo = 256;
    if (lastLine - firstLine < MeasureAllUpTo) {
        for (qsizetype l = firstLine; l <= lastLine; ++l)
            noteWidth(lineWidth(l));
        return;
    }
    qsizetype longest = firstLine;
    for (qsizetype l = firstLine; l <= lastLine; ++l)
        if (m_buffer.lineEnd(l) - m_buffer.lineStart(l) >
            m_buffer.lineEnd(longest) - m_buffer.lineStart(longest))
            longest = l;
    noteWidth(lineWidth(longest));
}

void TextBox::updateLongLinesForEdit(qsizetype pos, qsizetype removed, qsizetype inserted,
                                     qsizetype lineStart, std::optional<double> widthChange) {
    // An edit across lines moves line boundaries: what was measured is dropped.
    if (!widthChange) {
        m_longLines.clear();
        return;
    }
    const qsizetype delta = inserted - removed;
    for (LongLine& ll : m_longLines) {
        // Lines behind the edit move as a whole; their checkpoints count from their own start and
        // stay right.
        if (ll.start > pos) {
            ll.start += delta;
            continue;
        }
        if (ll.start != lineStart)
            continue;
        const qsizetype rel = pos - ll.start;
        auto& cps = ll.checkpoints;
        ll.length += delta;
        if (ll.simpleNoTab && !std::isnan(*widthChange)) {
            // Plain text without tabs: what follows the edit moves by its width.
            std::erase_if(
                cps, [&](const Checkpoint& c) { return c.rel > rel && c.rel < rel + removed; });
            // Inserting 2 characters, 15 pixels wide, at 100 moves a checkpoint at 2048 with x
            // 16000 to 2050 with x 16015. Those inside the removed range are gone already.
            for (Checkpoint& c : cps)
                if (c.rel > rel) {
                    c.rel += delta;
                    c.x += *widthChange;
                }
            if (ll.width >= 0)
                ll.width += *widthChange;
        } else {
            // A tab or shaped text behind the edit can change by more than the edit's own width,
            // so what was known there is dropped. The checkpoint at 0 survives in both branches,
            // and other code relies on the list not being empty.
            std::erase_if(cps, [&](const Checkpoint& c) { return c.rel > rel; });
            ll.width = -1;
            // Set again only by a walk over the whole line from its start.
            ll.simpleNoTab = false;
        }
    }
}

// Picks the event that fits: update when text was both removed and inserted, remove or insert for
// one of them, none when both are empty. Callers must pass real strings only while a client is
// active, since otherwise nothing here reads them.
void TextBox::notifyAccessibility(qsizetype pos, const QString& removed, const QString& inserted) {
    if (!QAccessible::isActive())
        return;
    if (!removed.isEmpty() && !inserted.isEmpty()) {
        QAccessibleTextUpdateEvent ev(this, int(pos), removed, inserted);
        QAccessible::updateAccessibility(&ev);
    } else if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent ev(this, int(pos), removed);
        QAccessible::updateAccessibility(&ev);
    } else if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent ev(this, int(pos), inserted);
        QAccessible::updateAccessibility(&ev);
    }
}

// ---- measuring ---------------------------------------------------------------------------

TextBox::LongLine* TextBox::longLine(qsizetype line) const {
    // Finds the cached entry of a line or makes a new one. The entry is known by its start and
    // length together; one with the same start and another length is out of date and is dropped.
    // The pointer holds until another entry is added or removed.
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype len = m_buffer.lineContentEnd(line) - start;
    for (LongLine& ll : m_longLines)
        if (ll.start == start && ll.length == len)
            return &ll;
    std::erase_if(m_longLines, [&](const LongLine& ll) { return ll.start == start; });
    if (m_longLines.size() >= MaxLongLines)
        m_longLines.erase(m_longLines.begin());
    // A new entry has the one checkpoint at the line's start, a width of -1 for not yet measured,
    // and is not taken for plain text until a walk has shown it.
    m_longLines.push_back({start, len, {{0, 0}}, -1, false});
    return &m_longLines.back();
}

// Gives the place from which to walk towards a position, or towards a pixel when `rel` is
// negative. Short lines start at 0. The binary search relies on the checkpoints being in rising
// order by position and by x.
TextBox::Checkpoint TextBox::startFor(qsizetype line, qsizetype rel, double x) const {
    if (m_buffer.lineContentEnd(line) - m_buffer.lineStart(line) < LongLineLength)
        return {0, 0};
    const auto& cps = longLine(line)->checkpoints;
    // Last checkpoint at or before `rel` (by position) or `x` (by pixels).
    auto it = rel >= 0
                  ? std::upper_bound(cps.begin(), cps.end(), rel,
                                     [](qsizetype r, const Checkpoint& c) { return r < c.rel; })
                  : std::upper_bound(cps.begin(), cps.end(), x,
                                     [](double v, const Checkpoint& c) { return v < c.x; });
    return it == cps.begin() ? Checkpoint{0, 0} : *(it - 1);
}

// Hands the line's runs to `visit`, beginning at `from`, until it returns false or the line ends.
// For a long line it leaves checkpoints and, when it reaches the end, the width behind, so reading
// a line also fills its cache.
template <class Visit> void TextBox::walk(qsizetype line, Checkpoint from, Visit&& visit) const {
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype len = m_buffer.lineContentEnd(line) - start;
    // The entry is held during the whole walk, so a visitor must not do anything that looks up
    // another long line: that could throw this one out.
    LongLine* ll = len >= LongLineLength ? longLine(line) : nullptr;
    const bool fromStart = from.rel == 0;
    bool simpleNoTab = true;
    RunWalker w(m_buffer, *m_metrics, start, len, from);
    Run r;
    while (w.next(r)) {
        simpleNoTab = simpleNoTab && r.simple;
        // Adds only beyond the last checkpoint, which keeps the list sorted and free of repeats
        // when a known part is walked again.
        if (ll && r.rel >= ll->checkpoints.back().rel + CheckpointEvery)
            ll->checkpoints.push_back({r.rel, r.x});
        if (!visit(r))
            return;
    }
    if (ll) {
        // Reached only when no visitor stopped the walk, so x() is the line's full width.
        ll->width = w.x();
        // A walk from the middle has not seen the beginning, so it cannot tell whether the whole
        // line is plain.
        if (fromStart)
            ll->simpleNoTab = simpleNoTab;
    }
}

// The width of a line without its break. A long line is measured from its last checkpoint on, and
// not at all while its cached width is valid.
double TextBox::lineWidth(qsizetype line) const {
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype len = m_buffer.lineContentEnd(line) - start;
    if (const BidiLine* bidi = bidiLine(line))
        return bidi->width();
    Checkpoint from{0, 0};
    if (len >= LongLineLength) {
        LongLine* ll = longLine(line);
        if (ll->width >= 0)
            return ll->width;
        from = ll->checkpoints.back();
    }
    double end = from.x;
    walk(line, from, [&](const Run& r) {
        end = r.x + r.width;
        return true;
    });
    return end;
}

// The width of the first k characters of a run. A tab or control cannot be divided, so it gives
// nothing or its full width.
double TextBox::prefixWidth(const Run& r, qsizetype k) const {
    if (k <= 0 || r.kind != Run::Text)
        return k >= r.len ? r.width : 0.0;
    if (k >= r.len)
        return r.width;
    // Measured as a piece, since in shaped text single advances do not add up to the prefix.
    if (!r.simple)
        return m_metrics->fm().horizontalAdvance(r.text.left(k).toString());
    double w = 0;
    for (qsizetype i = 0; i < k; ++i)
        w += m_metrics->advance(r.text[i].unicode());
    return w;
}

double TextBox::xOf(qsizetype pos) const {
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype start = m_buffer.lineStart(line);
    // A position inside the line's break is drawn at the end of its text.
    const qsizetype rel = std::min(pos, m_buffer.lineContentEnd(line)) - start;
    if (const BidiLine* bidi = bidiLine(line))
        return bidi->x(rel);
    const Checkpoint from = startFor(line, rel, 0);
    double x = from.x;
    walk(line, from, [&](const Run& r) {
        // Runs that end at or before the position only push x forward. When the line ends without
        // a run beyond it, x is the end of the last one.
        if (rel >= r.rel + r.len) {
            x = r.x + r.width;
            return true;
        }
        x = r.x + prefixWidth(r, rel - r.rel);
        return false;
    });
    return x;
}

// The reverse of xOf(): the position whose edge is nearest to a pixel. Left of the text gives the
// line's start, right of it the end before the break.
qsizetype TextBox::positionInLine(qsizetype line, double x) const {
    const qsizetype start = m_buffer.lineStart(line);
    if (const BidiLine* bidi = bidiLine(line))
        return start + bidi->positionAt(x);
    const Checkpoint from = startFor(line, -1, x);
    qsizetype rel = from.rel;
    walk(line, from, [&](const Run& r) {
        // Taken as the answer in case this run turns out to be the last and x lies beyond it.
        rel = r.rel + r.len;
        if (x >= r.x + r.width)
            return true;
        if (r.kind != Run::Text) {
            rel = x < r.x + r.width / 2 ? r.rel : r.rel + 1;
        } else if (r.simple) {
            double cur = r.x;
            rel = r.rel + r.len;
            for (qsizetype i = 0; i < r.len; ++i) {
                const double a = m_metrics->advance(r.text[i].unicode());
                // The middle of a character decides: with a start at 30 and an advance of 10, x =
                // 34 gives the place before it and x = 36 the place after.
                if (x < cur + a / 2) {
                    rel = r.rel + i;
                    break;
                }
                cur += a;
            }
        } else {
            // Between grapheme clusters only, whichever boundary is nearest.
            const QString s = r.text.toString();
            QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
            // Boundary 0, the run's own start, is the first candidate; the loop looks for a nearer
            // one.
            double bestDist = std::abs(x - r.x);
            qsizetype best = 0;
            for (qsizetype b = f.toNextBoundary(); b > 0; b = f.toNextBoundary()) {
                const double bx = r.x + m_metrics->fm().horizontalAdvance(s.left(b));
                if (std::abs(x - bx) < bestDist) {
                    bestDist = std::abs(x - bx);
                    best = b;
                }
            }
            rel = r.rel + best;
        }
        return false;
    });
    return start + rel;
}

// m_widest only grows here, so deleting the widest line leaves the horizontal range as it is until
// a whole new text or a new font sets it back.
void TextBox::noteWidth(double w) {
    if (w > m_widest) {
        m_widest = w;
        updateScrollBars();
    }
}

// ---- geometry and scrolling -----------------------------------------------------------------

qsizetype TextBox::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

// Counts whole lines; a line cut off at the bottom is not included. At least 1, so that a very low
// box can still page.
qsizetype TextBox::visibleLineCount() const {
    return std::max<qsizetype>(1, qsizetype(viewport()->height() / m_metrics->lineHeight()));
}

void TextBox::updateScrollBars() {
    const qsizetype vis = visibleLineCount();
    QScrollBar* v = verticalScrollBar();
    // The vertical bar counts lines, not pixels: 100 lines with 30 visible give 0 to 70, so the
    // last line can come to the bottom row.
    v->setRange(0, int(std::max<qsizetype>(0, m_buffer.lineCount() - vis)));
    v->setPageStep(int(vis));
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    // The horizontal bar counts pixels. The limit keeps the width of an enormous line within int.
    const int content = int(std::min(std::ceil(m_widest + 2 * Margin + 2), 2.0e9));
    h->setRange(0, std::max(0, content - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setSingleStep(std::max(1, int(m_metrics->fm().averageCharWidth() * 2)));
}

// In viewport coordinates, so a position that is scrolled away gives a rectangle outside the
// viewport, possibly with negative values.
QRectF TextBox::positionRect(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, length());
    const qsizetype line = m_buffer.lineOf(pos);
    const double y = double(line - firstVisibleLine()) * m_metrics->lineHeight();
    const double x = Margin + xOf(pos) - horizontalScrollBar()->value();
    return QRectF(x, y, 1, m_metrics->lineHeight());
}

QRectF TextBox::caretRect() const {
    QRectF r = positionRect(m_caret);
    // Uncommitted input is not in the buffer, so the caret's place within it is added here.
    if (!m_preedit.isEmpty())
        r.translate(m_metrics->fm().horizontalAdvance(m_preedit.left(m_preeditCursor)), 0);
    return r;
}

qsizetype TextBox::positionAt(QPointF p) const {
    const qsizetype line = std::clamp<qsizetype>(
        firstVisibleLine() + qsizetype(std::floor(p.y() / m_metrics->lineHeight())), 0,
        m_buffer.lineCount() - 1);
    return positionInLine(line, p.x() - Margin + horizontalScrollBar()->value());
}

// Scrolls vertically by as little as needed, but horizontally by a good part of the width, so that
// typing at the edge does not scroll with every letter.
void TextBox::ensureCaretVisible() {
    const qsizetype line = m_buffer.lineOf(m_caret);
    const qsizetype first = firstVisibleLine();
    const qsizetype vis = visibleLineCount();
    if (line < first)
        verticalScrollBar()->setValue(int(line));
    else if (line >= first + vis)
        verticalScrollBar()->setValue(int(line - vis + 1));

    const double x = xOf(m_caret);
    // The range has to reach the caret first, or the scroll bar would cut off the value set below.
    noteWidth(x);
    const double w = std::max(1.0, viewport()->width() - 2 * Margin - 2);
    QScrollBar* h = horizontalScrollBar();
    // Going left, the caret lands a third of the way in; going right, two thirds. With w = 600 and
    // the bar at 0, a caret at 1000 sets it to 600.
    if (x < h->value())
        h->setValue(int(std::max(0.0, x - w / 3)));
    else if (x > h->value() + w)
        h->setValue(int(std::ceil(x - w * 2 / 3)));
}

void TextBox::updateLine(qsizetype line) {
    const double lh = m_metrics->lineHeight();
    const double y = double(line - firstVisibleLine()) * lh;
    // Glyphs reach beyond their row (the dots below Arabic letters): the rows either side are
    // repainted too, or what the line drew there before the edit would stay.
    viewport()->update(QRectF(0, y - lh, viewport()->width(), 3 * lh).toAlignedRect());
}

void TextBox::scrollContentsBy(int, int) {
    // Painting reads the scroll bars itself, so nothing is shifted and the viewport is drawn anew.
    viewport()->update();
}

void TextBox::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The ranges and page steps depend on the viewport's size.
    updateScrollBars();
}

// ---- painting ------------------------------------------------------------------------------

void TextBox::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    p.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    p.setFont(m_metrics->font());

    const double lh = m_metrics->lineHeight();
    const double hs = horizontalScrollBar()->value();
    // hs and right are the visible span in the line's own pixels, the measure in which runs hold
    // their x.
    const double right = hs + viewport()->width();
    const qsizetype top = firstVisibleLine();
    // Only the lines that meet the region to repaint are drawn, and one more on either side
    // for glyphs that reach beyond their line.
    const QRect dirty = e->rect();
    const qsizetype first = top + std::max<qsizetype>(0, qsizetype(dirty.top() / lh) - 1);
    const qsizetype last = std::min({m_buffer.lineCount() - 1, top + visibleLineCount() + 1,
                                     top + qsizetype((dirty.bottom() + 1) / lh) + 1});
    const qsizetype selA = SelStart();
    const qsizetype selB = selA + SelLength();
    // The selection stays visible, in its active colours, while the focus is elsewhere.
    const QColor highlight = pal.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightedText = pal.color(QPalette::Active, QPalette::HighlightedText);
    const double spaceWidth = m_metrics->advance(u' ');
    double widest = 0;

    for (qsizetype line = first; line <= last; ++line) {
        const double y = double(line - top) * lh;
        const qsizetype start = m_buffer.lineStart(line);
        const qsizetype contentEnd = m_buffer.lineContentEnd(line);
        const qsizetype len = contentEnd - start;
        double endX = 0;
        bool reachedEnd = true;
        const BidiLine* bidi = bidiLine(line);
        if (bidi) {
            bidi->draw(p, QPointF(Margin - hs, y), selA - start, selB - start, m_foreColor,
                       highlight, highlightedText);
            endX = bidi->width();
        }
        // A line drawn by its own layout leaves nothing to walk.
        const Checkpoint from = bidi ? Checkpoint{len, 0} : startFor(line, -1, hs);
        walk(line, from, [&](const Run& r) {
            endX = r.x + r.width;
            // Left of the view: nothing to draw, but the walk must go on. The spare pixel allows
            // for fractions.
            if (endX < hs - 1)
                return true;
            if (r.x > right) {
                // A long line is left here unless this was its last run; its width is then not
                // complete and must not count towards the widest.
                reachedEnd = r.rel + r.len >= len;
                return len < LongLineLength; // short lines are measured to their end
            }
            const double sx = Margin + r.x - hs;
            const QRectF runRect(sx, y, r.width, lh);
            const qsizetype a = std::max(selA - start, r.rel);
            const qsizetype b = std::min(selB - start, r.rel + r.len);
            QRectF selRect;
            if (a < b) {
                const double x0 = prefixWidth(r, a - r.rel), x1 = prefixWidth(r, b - r.rel);
                selRect = QRectF(sx + x0, y, x1 - x0, lh);
                // Filled before the text, which would otherwise be covered.
                p.fillRect(selRect, highlight);
            }
            if (r.kind == Run::Control) {
                // The character's short name in a small box, in the text's colour.
                const QColor ink = selRect.isNull() ? m_foreColor : highlightedText;
                const QRectF box = runRect.adjusted(1, 2, -1, -2);
                p.save();
                p.setPen(QPen(ink, 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(box, 2, 2);
                p.setFont(m_metrics->smallFont());
                p.drawText(box, Qt::AlignCenter, TextMetrics::controlName(r.text[0].unicode()));
                p.restore();
            } else if (r.kind == Run::Text) {
                const QPointF baseline(sx, y + m_metrics->ascent());
                const QString text = r.text.toString();
                if (selRect.isNull()) {
                    p.setPen(m_foreColor);
                    p.drawText(baseline, text);
                } else {
                    p.save();
                    // The same text is drawn twice from the same baseline, once clipped to what
                    // lies outside the selection and once to the inside. Glyphs thus keep their
                    // places, and one that crosses the edge shows both colours.
                    p.setClipRegion(QRegion(runRect.toAlignedRect().adjusted(-2, 0, 2, 0)) -
                                    QRegion(selRect.toAlignedRect()));
                    p.setPen(m_foreColor);
                    p.drawText(baseline, text);
                    p.setClipRect(selRect);
                    p.setPen(highlightedText);
                    p.drawText(baseline, text);
                    p.restore();
                }
            }
            return true;
        });
        if (reachedEnd)
            widest = std::max(widest, endX);
        // A selected line break shows as a space-wide block after the line.
        if (contentEnd < m_buffer.lineEnd(line) && selA <= contentEnd && selB > contentEnd) {
            // For text not laid out by `bidi` the end is asked from xOf(), since the walk above
            // may have stopped before it.
            const double bx = Margin + (bidi ? bidi->width() : xOf(contentEnd)) - hs;
            p.fillRect(QRectF(bx, y, spaceWidth, lh), highlight);
        }
    }

    if (!m_preedit.isEmpty()) {
        const QRectF c = caretRect();
        // caretRect() includes the part of the input before its cursor; taking that off again
        // leads back to where the input starts.
        const double x = c.x() - m_metrics->fm().horizontalAdvance(m_preedit.left(m_preeditCursor));
        const double w = m_metrics->fm().horizontalAdvance(m_preedit);
        // The input is laid over the text that follows the caret, which is not moved aside, so a
        // background is needed.
        p.fillRect(QRectF(x, c.y(), w, c.height()), pal.color(QPalette::Base));
        QFont f = m_metrics->font();
        f.setUnderline(true);
        p.setFont(f);
        p.setPen(m_foreColor);
        p.drawText(QPointF(x, c.y() + m_metrics->ascent()), m_preedit);
    }

    if (m_caretOn && hasFocus()) {
        const QRectF c = caretRect();
        p.fillRect(QRectF(std::floor(c.x()), c.y(), 1, c.height()), m_foreColor);
    }

    if (widest > m_widest) // range changes wait until the paint is done
        QMetaObject::invokeMethod(
            this, [this, widest] { noteWidth(widest); }, Qt::QueuedConnection);
}

// ---- keyboard ------------------------------------------------------------------------------

bool TextBox::event(QEvent* e) {
    // Never claim a key before the shortcuts see it: the menu's keys always reach the menu.
    if (e->type() == QEvent::ShortcutOverride) {
        // An ignored override lets the shortcut fire; without one, the key arrives later as an
        // ordinary key press.
        e->ignore();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

bool TextBox::focusNextPrevChild(bool) {
    return false;
} // Tab is a character here

// One step as a reader sees it: a letter with its marks counts as one, and so does a line break,
// even when it is CR and LF. At either end of the text the position comes back unchanged.
qsizetype TextBox::graphemeStep(qsizetype pos, bool forward) const {
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype contentEnd = m_buffer.lineContentEnd(line);
    if (forward) {
        if (pos >= contentEnd)
            return line + 1 < m_buffer.lineCount() ? m_buffer.lineEnd(line) : pos;
        // Only a window is copied, so a step in a huge line stays cheap.
        const qsizetype n = std::min(contentEnd - pos, WordWindow);
        const QString s = m_buffer.mid(pos, n);
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
        const qsizetype b = f.toNextBoundary();
        return pos + (b > 0 ? b : 1);
    }
    if (pos > contentEnd)
        return contentEnd; // from between CR and LF
    if (pos == start)
        return line > 0 ? m_buffer.lineContentEnd(line - 1) : pos;
    const qsizetype from = std::max(start, pos - WordWindow);
    const QString s = m_buffer.mid(from, pos - from);
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    f.toEnd();
    const qsizetype b = f.toPreviousBoundary();
    // Should the finder give nothing, the step is one character, so the caret still moves.
    return b >= 0 ? from + b : pos - 1;
}

// Stays within the line; at its edges the step crosses the break by way of graphemeStep(), so Ctrl
// with an arrow stops at a line's end before it goes on to the next.
qsizetype TextBox::wordStep(qsizetype pos, bool forward) const {
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype contentEnd = m_buffer.lineContentEnd(line);
    if (forward && pos >= contentEnd)
        return graphemeStep(pos, true);
    if (!forward && (pos <= start || pos > contentEnd))
        return graphemeStep(pos, false);
    const qsizetype from = std::max(start, pos - WordWindow);
    const qsizetype to = std::min(contentEnd, pos + WordWindow);
    const QString s = m_buffer.mid(from, to - from);
    QTextBoundaryFinder f(QTextBoundaryFinder::Word, s);
    f.setPosition(pos - from);
    // Stop at the start of a word, as desktop text areas do.
    for (;;) {
        const qsizetype b = forward ? f.toNextBoundary() : f.toPreviousBoundary();
        if (b < 0)
            return forward ? to : from;
        // The window's edges also stop the search. In a long line they need not be word starts,
        // but the next step goes on from there.
        if (b == 0 || b == s.size() || (f.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            return from + b;
    }
}

// Selects the piece between the word boundaries around a position, which may also be a stretch of
// spaces. The view is not scrolled, as the place was just clicked.
void TextBox::selectWordAt(qsizetype pos) {
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype contentEnd = m_buffer.lineContentEnd(line);
    const qsizetype from = std::max(start, pos - WordWindow);
    const qsizetype to = std::min(contentEnd, pos + WordWindow);
    const QString s = m_buffer.mid(from, to - from);
    QTextBoundaryFinder f(QTextBoundaryFinder::Word, s);
    f.setPosition(std::min(pos - from, s.size()));
    qsizetype a = f.isAtBoundary() ? f.position() : f.toPreviousBoundary();
    // The search for the start may have moved the finder, so it is put back before looking for the
    // end.
    f.setPosition(std::min(pos - from, s.size()));
    qsizetype b = f.toNextBoundary();
    if (a < 0)
        a = 0;
    if (b < 0)
        b = s.size();
    m_anchor = from + a;
    m_caret = from + b;
    viewport()->update();
    noteSelection();
}

// The position is taken as it is: callers pass one within the text and not inside a surrogate
// pair. With keepAnchor the selection stretches from where it began.
void TextBox::setCaret(qsizetype pos, bool keepAnchor) {
    m_caret = pos;
    if (!keepAnchor)
        m_anchor = pos;
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    noteSelection();
}

void TextBox::noteSelection() {
    // Several steps of one action may call here; listeners are told only when the anchor or the
    // caret differs from what was last told.
    if (m_anchor == m_notedAnchor && m_caret == m_notedCaret)
        return;
    // Noted before anyone is told, so that a listener which moves the caret is compared with the
    // new state.
    m_notedAnchor = m_anchor;
    m_notedCaret = m_caret;
    m_caretNotifier.update(this, m_anchor, m_caret);
    emit selectionChanged();
}

void TextBox::moveCaretByKey(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool hasSelection = m_caret != m_anchor;
    const qsizetype line = m_buffer.lineOf(m_caret);
    auto vertical = [&](qsizetype lines) {
        // The column aimed at is fixed at the first vertical step and kept while more follow, so
        // the caret comes back to it after passing a shorter line. Other moves set it to -1.
        if (m_desiredX < 0)
            m_desiredX = xOf(m_caret);
        const qsizetype target = std::clamp<qsizetype>(line + lines, 0, m_buffer.lineCount() - 1);
        const double keep = m_desiredX;
        setCaret(positionInLine(target, keep), shift);
        m_desiredX = keep;
    };
    switch (e->key()) {
    case Qt::Key_Left:
        m_desiredX = -1;
        // A plain arrow drops the selection and goes to its edge on that side, without a further
        // step.
        if (hasSelection && !shift && !ctrl)
            setCaret(SelStart(), false);
        else
            setCaret(ctrl ? wordStep(m_caret, false) : graphemeStep(m_caret, false), shift);
        break;
    case Qt::Key_Right:
        m_desiredX = -1;
        if (hasSelection && !shift && !ctrl)
            setCaret(SelStart() + SelLength(), false);
        else
            setCaret(ctrl ? wordStep(m_caret, true) : graphemeStep(m_caret, true), shift);
        break;
    case Qt::Key_Up:
        vertical(-1);
        break;
    case Qt::Key_Down:
        vertical(1);
        break;
    case Qt::Key_PageUp:
        verticalScrollBar()->setValue(verticalScrollBar()->value() - int(visibleLineCount()));
        vertical(-visibleLineCount());
        break;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(visibleLineCount()));
        vertical(visibleLineCount());
        break;
    case Qt::Key_Home:
        m_desiredX = -1;
        setCaret(ctrl ? 0 : m_buffer.lineStart(line), shift);
        break;
    case Qt::Key_End:
        m_desiredX = -1;
        setCaret(ctrl ? length() : m_buffer.lineContentEnd(line), shift);
        break;
    default:
        break;
    }
}

// Keys that are used here are accepted. A `break` leaves the switch for the test for plain typing
// below, and what fails that too is ignored, so that others can have it.
void TextBox::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (alt)
            break;
        moveCaretByKey(e);
        e->accept();
        return;
    case Qt::Key_Backspace:
        if (alt)
            break;
        if (m_caret != m_anchor) {
            replace(SelStart(), SelLength(), QString(), EditKind::Typed);
        } else if (m_caret > 0) {
            // Backspace takes one UTF-16 unit and not a whole cluster, so an accent typed as a
            // separate mark goes before its letter does. With Ctrl it takes everything back to the
            // word step.
            qsizetype from = ctrl ? wordStep(m_caret, false) : m_caret - 1;
            if (!ctrl && m_caret >= 2) {
                const QChar a = m_buffer.at(m_caret - 2), b = m_buffer.at(m_caret - 1);
                if ((a.unicode() == CR && b.unicode() == LF) ||
                    (a.isHighSurrogate() && b.isLowSurrogate()))
                    from = m_caret - 2; // a line break or a surrogate pair goes as one
            }
            replace(from, m_caret - from, QString(), EditKind::Typed);
        }
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrl || alt)
            break;
        // Enter puts in CR and LF, whichever kind of break the text has elsewhere.
        replace(SelStart(), SelLength(), QStringLiteral("\r\n"), EditKind::Typed);
        e->accept();
        return;
    case Qt::Key_Tab:
        if (ctrl || alt)
            break;
        replace(SelStart(), SelLength(), QStringLiteral("\t"), EditKind::Typed);
        e->accept();
        return;
    default:
        break;
    }
    // Plain typing only. Everything with Ctrl or Alt, Delete and the function keys belongs to
    // the menu and is left to it.
    const QString t = e->text();
    const bool printable = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) {
        // The two joiners, U+200C and U+200D, are format characters that isPrint() turns down, yet
        // some scripts need them typed. Surrogates are let through because characters beyond 16
        // bits arrive as two of them.
        return c.isPrint() || c.isSurrogate() || c.unicode() == 0x200C || c.unicode() == 0x200D;
    });
    // Ctrl and Alt together are let through, as some keyboards report AltGr that way; either of
    // them alone is not typing.
    if (printable && !(ctrl && !alt) && !(alt && !ctrl) && e->key() != Qt::Key_Delete) {
        replace(SelStart(), SelLength(), t, EditKind::Typed);
        e->accept();
        return;
    }
    e->ignore();
}

// Committed text goes through replace() like typing. Text still being composed stays in m_preedit,
// outside the buffer and the undo step, and each event replaces it whole.
void TextBox::inputMethodEvent(QInputMethodEvent* e) {
    const QString commit = e->commitString();
    if (!commit.isEmpty() || e->replacementLength() > 0) {
        qsizetype from = SelStart(), n = SelLength();
        // The replacement range counts from the caret and is used only when nothing is selected; a
        // selection is what the commit replaces otherwise.
        if (e->replacementLength() > 0 && n == 0) {
            from = std::clamp<qsizetype>(m_caret + e->replacementStart(), 0, length());
            n = std::min<qsizetype>(e->replacementLength(), length() - from);
        }
        replace(from, n, commit, EditKind::Typed);
    }
    m_preedit = e->preeditString();
    // The cursor stands after the input unless an attribute places it elsewhere.
    m_preeditCursor = int(m_preedit.size());
    for (const QInputMethodEvent::Attribute& a : e->attributes())
        if (a.type == QInputMethodEvent::Cursor)
            m_preeditCursor = std::clamp(a.start, 0, int(m_preedit.size()));
    viewport()->update();
    e->accept();
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The surrounding text is the caret's line, or a window of it for a long line.
    const qsizetype line = m_buffer.lineOf(m_caret);
    const qsizetype base = std::max(m_buffer.lineStart(line), m_caret - WordWindow);
    const qsizetype end = std::min(m_buffer.lineContentEnd(line), m_caret + WordWindow);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return caretRect().toAlignedRect();
    case Qt::ImFont:
        return m_metrics->font();
    case Qt::ImCursorPosition:
        // Counted from the start of the surrounding text, not of the document, since the input
        // method sees only that piece. An anchor outside it is reported at its nearest edge.
        return int(std::clamp(m_caret, base, end) - base);
    case Qt::ImAnchorPosition:
        return int(std::clamp(m_anchor, base, end) - base);
    case Qt::ImSurroundingText:
        return m_buffer.mid(base, end - base);
    case Qt::ImCurrentSelection:
        // A selection of more than 4096 characters is reported as empty, which avoids copying a
        // huge one for each query.
        return SelLength() <= WordWindow * 4 ? SelText() : QString();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- mouse ------------------------------------------------------------------------------------

void TextBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_desiredX = -1;
    // With Shift the anchor stays, so the click extends the selection.
    setCaret(positionAt(e->position()), e->modifiers() & Qt::ShiftModifier);
    m_selecting = true;
    m_lastDragPoint = e->position().toPoint();
}

void TextBox::mouseMoveEvent(QMouseEvent* e) {
    if (!m_selecting || !(e->buttons() & Qt::LeftButton))
        return;
    m_lastDragPoint = e->position().toPoint();
    autoScrollTo(m_lastDragPoint);
    // Inside the view the mouse's own movements are enough. Outside, the timer goes on scrolling
    // while the mouse is held still.
    if (viewport()->rect().contains(m_lastDragPoint))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(50, this);
}

// Serves both a mouse move and the timer's ticks: scrolls one line or 20 pixels towards a point
// outside the view, then takes the caret along. The anchor stays, and that makes the selection.
void TextBox::autoScrollTo(QPoint p) {
    const QRect r = viewport()->rect();
    if (p.y() < r.top())
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (p.y() > r.bottom())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    if (p.x() < r.left())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - 20);
    else if (p.x() > r.right())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + 20);
    // The point is pulled back to the edge, so the caret goes to text that is visible after the
    // scroll.
    const QPoint inside(std::clamp(p.x(), r.left(), r.right()),
                        std::clamp(p.y(), r.top(), r.bottom()));
    m_caret = positionAt(inside);
    viewport()->update();
    noteSelection();
}

void TextBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        m_selecting = false;
        m_autoScroll.stop();
    }
}

void TextBox::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    selectWordAt(positionAt(e->position()));
}

void TextBox::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ShiftModifier) {
        const int steps = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
        QScrollBar* h = horizontalScrollBar();
        // One notch of an ordinary wheel is 120 and moves three single steps: with a step of 14
        // pixels, 42 to the left for a positive turn.
        h->setValue(h->value() - steps * h->singleStep() * 3 / 120);
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

void TextBox::contextMenuEvent(QContextMenuEvent* e) {
    // Accepted without doing anything, so that the event does not go on to the parent.
    e->accept();
}

// ---- focus, caret blink, font -------------------------------------------------------------------

void TextBox::restartBlink() {
    // Shown at once after an edit or a move, so that the caret does not vanish while it is being
    // moved.
    m_caretOn = true;
    // The style's time covers a whole cycle, on and off, so half of it is one phase. A time of 0
    // stops the timer and leaves the caret lit.
    const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (hasFocus() && period > 0)
        m_blink.start(period, this);
    else
        m_blink.stop();
}

void TextBox::focusInEvent(QFocusEvent* e) {
    restartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(e);
}

void TextBox::focusOutEvent(QFocusEvent* e) {
    m_blink.stop();
    m_caretOn = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(e);
}

// Two timers share this handler: the caret's blink and the scrolling while dragging. Others go to
// the base class.
void TextBox::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_blink.timerId()) {
        m_caretOn = !m_caretOn;
        viewport()->update();
    } else if (e->timerId() == m_autoScroll.timerId()) {
        autoScrollTo(m_lastDragPoint);
    } else {
        QAbstractScrollArea::timerEvent(e);
    }
}

void TextBox::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) {
        // The caches below hold pixels of the old font and would place the caret and clicks
        // wrongly beside text drawn in the new one.
        m_metrics = std::make_unique<TextMetrics>(paintFont(font()));
        m_longLines.clear();
        m_bidi.clear();
        // The new font may be narrower, and noteWidth() could not lower the old maximum.
        m_widest = 0;
        noteWidth(lineWidth(m_buffer.longestLine()));
        updateScrollBars();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(e);
}

} // namespace Platform
