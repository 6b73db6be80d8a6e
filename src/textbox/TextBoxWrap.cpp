// Word wrap: lines cut into rows at the viewport's width, the geometry of rows, the caret moving
// by row, painting row by row, and the row index that the vertical scroll bar counts in.
//
// Rows are cut lazily: a line only as far as it is shown or the caret asks, and a long line's
// known rows are kept (WrappedLines) and cut back by an edit, so a key re-cuts about a screen.
// The scroll bar's count of rows starts as an estimate from the lines' lengths and is made exact
// in short slices on the event loop (refineRows).
#include "textbox/LineNumberGutter.h"
#include "textbox/TextBox.h"
#include "textbox/TextBoxRuns.h"
#include "textbox/WhiteSpaceMarks.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TextControl {

using namespace TextBoxLayout;

namespace {

constexpr qint64 RefineSliceMs = 2;     // short enough that a key or a paint hardly waits for it
constexpr qsizetype RowsPerStep = 4096; // rows of a long line cut between looks at the clock

} // namespace

// The two margins and one more pixel come off the viewport's width: 406 pixels with a Margin of 3
// give 399. Rows cut at one width are wrong at another, so this value goes with each lookup of
// rows and layouts.
double TextBox::wrapWidth() const {
    // A few characters at least, so that a very narrow window still shows text.
    return std::max(viewport()->width() - 2 * Margin - 1, 4 * m_metrics->fm().averageCharWidth());
}

// The layout of a whole line at the wrap width, kept in m_bidi. Callers ask for it on lines under
// LongLineLength and take null to mean that the line is measured as plain text; longer lines go
// through rowLayout, one row at a time.
const BidiLine* TextBox::wrappedBidiLine(qsizetype line) const {
    const qsizetype start = m_buffer.lineStart(line);
    return m_bidi.find(m_buffer, *m_metrics, start, m_buffer.lineContentEnd(line) - start,
                       wrapWidth());
}

// Gives the line's kept rows, cut at least through index `row` and, when `rel` is not negative,
// far enough to hold that position. A line may have fewer rows than asked for, so callers clamp
// their index to known() - 1. The result refers into m_wrapped and must not be used after that is
// cleared.
const LineRows& TextBox::rowsOf(qsizetype line, qsizetype row, qsizetype rel) const {
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype len = m_buffer.lineContentEnd(line) - start;
    LineRows& rows = m_wrapped.find(start, len, wrapWidth());
    // The last known end must lie beyond `rel`, not at it: a position equal to a row's end belongs
    // to the next row, which is not cut yet.
    if (rows.complete() || (rows.known() > row && (rel < 0 || rows.ends.back() > rel)))
        return rows;
    if (len < LongLineLength) {
        // A short line is cut whole; one holding right-to-left text as its layout cuts it.
        if (const BidiLine* bidi = wrappedBidiLine(line)) {
            rows.ends.clear();
            for (int i = 0; i < bidi->rowCount(); ++i)
                rows.ends.push_back(bidi->rowEnd(i));
            // The last end has to reach `len` for the rows to cover the line. An empty line gets
            // one row here, ending at 0.
            if (rows.ends.empty() || rows.ends.back() < len)
                rows.ends.push_back(len);
            noteRows(line, rows);
            return rows;
        }
        // Each row takes at least one character, so index `len` lies past any row the line can
        // have: ten characters make rows 0 to 9 at most. Asking for it cuts the line to its end.
        row = len;
    }
    RowBreaker breaker(m_buffer, *m_metrics, start, len, wrapWidth());
    rows.extendToRow(breaker, row);
    if (rel >= 0)
        rows.extendToPosition(breaker, rel);
    noteRows(line, rows);
    return rows;
}

// No line has a row of this index, so the line is cut to its end. That is costly the first time
// for a very long line; code that needs just the next rows asks rowsOf for a nearer index.
qsizetype TextBox::rowCount(qsizetype line) const {
    return rowsOf(line, std::numeric_limits<qsizetype>::max()).known();
}

namespace {

// Characters times average width over row width, rounded up: 1000 characters of 7 pixels in 399
// make 17.5, so 18 rows. The lower bound of 1 gives an empty line its row, the upper one keeps the
// conversion to qint32 in range.
qint32 estimate(qsizetype characters, double average, double width) {
    const double rows = std::ceil(double(characters) * average / width);
    return qint32(std::clamp(rows, 1.0, double(std::numeric_limits<qint32>::max())));
}

} // namespace

// Works from the length alone, without reading the text. The length includes the line break, which
// is close enough for an estimate.
qint32 TextBox::estimatedRows(qsizetype line) const {
    return estimate(m_buffer.lineEnd(line) - m_buffer.lineStart(line),
                    m_metrics->fm().averageCharWidth(), wrapWidth());
}

// Carries what rowsOf has learnt into the row index. It does nothing while the index and the
// buffer disagree on the number of lines, as when the index is empty, since a line number would
// then point at the wrong entry.
void TextBox::noteRows(qsizetype line, const LineRows& rows) const {
    if (m_rowIndex.lines() != m_buffer.lineCount() || rows.ends.empty())
        return;
    const bool exact = rows.complete();
    qint64 count = rows.known();
    // A line cut part of the way counts its known rows plus an estimate for the rest. With 40 rows
    // known up to character 4000 of 10000, at 7 pixels in 399, the rest adds 106 and the entry is
    // 146, marked inexact.
    if (!exact)
        count += estimate(rows.length - rows.ends.back(), m_metrics->fm().averageCharWidth(),
                          wrapWidth());
    const qint32 n = qint32(std::min<qint64>(count, std::numeric_limits<qint32>::max()));
    // An unchanged entry ends here, so repainting the same rows posts no further scroll bar
    // updates.
    if (m_rowIndex.rows(line) == n && m_rowIndex.exact(line) == exact)
        return;
    m_rowIndex.set(line, n, exact);
    if (!m_rowsChanged) {
        // Often learnt while painting: the scroll range follows once the paint is done.
        m_rowsChanged = true;
        // Rows are learnt inside const queries, while the scroll bars belong to the non-const
        // side. The flag set above lets one queued call serve however many lines change before it
        // runs.
        TextBox* self = const_cast<TextBox*>(this);
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->m_rowsChanged = false;
                // Word wrap may have been turned off between the posting of this call and its
                // running.
                if (self->m_view.wordWrap)
                    self->updateScrollBars();
            },
            Qt::QueuedConnection);
    }
}

// A position within the line break is taken back to the end of the content, so it falls in the
// line's last row.
TextBox::RowPos TextBox::rowOfPosition(qsizetype pos) const {
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype rel = std::min(pos, m_buffer.lineContentEnd(line)) - start;
    return {line, rowsOf(line, 0, rel).rowOf(rel)};
}

qsizetype TextBox::rowStartPosition(RowPos r) const {
    const LineRows& rows = rowsOf(r.line, r.row);
    return m_buffer.lineStart(r.line) + rows.rowStart(std::min(r.row, rows.known() - 1));
}

// Steps to the row below, cutting the line one row further at most. At the end of the text it
// gives false and leaves `r` as it was, which the loops over rows rely on.
bool TextBox::nextRow(RowPos& r) const {
    if (r.row + 1 < rowsOf(r.line, r.row + 1).known()) {
        ++r.row;
        return true;
    }
    if (r.line + 1 >= m_buffer.lineCount())
        return false;
    r = {r.line + 1, 0};
    return true;
}

bool TextBox::previousRow(RowPos& r) const {
    if (r.row > 0) {
        --r.row;
        return true;
    }
    if (r.line == 0)
        return false;
    // Entering a line from below needs its last row, so the whole line above is cut, unlike in
    // nextRow.
    r = {r.line - 1, rowCount(r.line - 1) - 1};
    return true;
}

// Positive `k` goes down, negative up, and the walk stops at the first or last row of the text.
// One of the two loops runs at most: the first leaves `k` at zero or above.
TextBox::RowPos TextBox::rowFromTop(qsizetype k) const {
    RowPos r = m_top;
    for (; k > 0 && nextRow(r); --k) {
    }
    for (; k < 0 && previousRow(r); ++k) {
    }
    return r;
}

// The signed distance in rows from the top row to `r`. Lines near the top row are cut and counted
// exactly, which decides whether the caret is in view; farther ones are taken from the index,
// whose entries may still be estimates.
qint64 TextBox::rowsFromTop(RowPos r) const {
    const qsizetype near = visibleLineCount() + 2;
    if (r.line == m_top.line)
        return r.row - m_top.row;
    if (r.line > m_top.line && r.line - m_top.line <= near) {
        // The rest of the top line, the whole lines between, then the rows before `r` in its own
        // line. From row 2 of a line with 6 rows, over a line of 3, to row 1 of the next: 4 + 3 +
        // 1 = 8.
        qint64 n = rowCount(m_top.line) - m_top.row;
        for (qsizetype l = m_top.line + 1; l < r.line; ++l)
            n += rowCount(l);
        return n + r.row;
    }
    if (r.line < m_top.line && m_top.line - r.line <= near) {
        // The same sum upwards. From row 2 of the top line to row 1 of the line above, which has 3
        // rows: -2 - (3 - 1) = -4.
        qint64 n = -m_top.row - (rowCount(r.line) - r.row);
        for (qsizetype l = r.line + 1; l < m_top.line; ++l)
            n -= rowCount(l);
        return n;
    }
    return m_rowIndex.rowsBefore(r.line) + r.row - m_rowIndex.rowsBefore(m_top.line) - m_top.row;
}

// The x is measured from the text's left edge, without Margin, which painting adds. A position
// where two rows meet gets its x in the lower one. The layout of a short line takes positions
// relative to the line, that of a single row positions relative to the row.
double TextBox::xInRow(qsizetype pos) const {
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype rel = std::min(pos, m_buffer.lineContentEnd(line)) - start;
    if (m_buffer.lineContentEnd(line) - start < LongLineLength)
        if (const BidiLine* bidi = wrappedBidiLine(line))
            return bidi->x(rel);
    const LineRows& rows = rowsOf(line, 0, rel);
    const qsizetype row = rows.rowOf(rel);
    const qsizetype rs = rows.rowStart(row), re = rows.rowEnd(row);
    if (const auto layout = rowLayout(line, rs, re))
        return layout->x(rel - rs);
    const QString text = m_buffer.mid(start + rs, re - rs);
    // placesOf gives one place more than there are characters, the last being the row's end, so a
    // caret at the end of a line's last row has an entry too.
    return Wrap::placesOf(*m_metrics, text)[size_t(rel - rs)];
}

// The counterpart of xInRow: the caret position in row `r` nearest to `x`, also without Margin. A
// row index past the line's end is taken as its last row.
qsizetype TextBox::positionInRow(RowPos r, double x) const {
    const LineRows& rows = rowsOf(r.line, r.row);
    const qsizetype row = std::min(r.row, rows.known() - 1);
    const bool last = rows.complete() && row == rows.known() - 1;
    const qsizetype start = m_buffer.lineStart(r.line);
    const qsizetype rs = rows.rowStart(row), re = rows.rowEnd(row);
    // A row's end is where the next row starts: on any row but a line's last, the caret stays
    // before the row's last character.
    const qsizetype lastPlace =
        last ? re : std::max(rs, characterStopAtOrBefore(start + re - 1) - start);
    if (m_buffer.lineContentEnd(r.line) - start < LongLineLength) {
        if (const BidiLine* bidi = wrappedBidiLine(r.line))
            return snap(start + std::clamp(bidi->positionAt(x, int(row)), rs, lastPlace), false);
    } else if (const auto layout = rowLayout(r.line, rs, re)) {
        return snap(start + std::clamp(rs + layout->positionAt(x), rs, lastPlace), false);
    }
    const QString text = m_buffer.mid(start + rs, re - rs);
    const std::vector<double> xs = Wrap::placesOf(*m_metrics, text);
    // The row's start is the answer until a nearer place where a row could start is found; on a
    // tie the earlier place stays. With places at 0, 7 and 14 and an x of 10, the distances 10, 3
    // and 4 choose the second.
    qsizetype best = 0;
    for (qsizetype i = 0; i <= lastPlace - rs; ++i)
        if (Wrap::canStartRow(text, i) &&
            std::abs(xs[size_t(i)] - x) < std::abs(xs[size_t(best)] - x))
            best = i;
    return snap(start + rs + best, false);
}

// Starts the count afresh from estimates and drops all kept rows. m_wrappedAt records the width
// they will be cut at: viewportEvent compares against it, and rewrap needs its former value, so it
// must look up old rows before calling this.
void TextBox::rebuildRowIndex() {
    std::vector<qint32> counts(size_t(m_buffer.lineCount()));
    const double average = m_metrics->fm().averageCharWidth(), width = wrapWidth();
    for (qsizetype l = 0; l < m_buffer.lineCount(); ++l)
        counts[size_t(l)] = estimate(m_buffer.lineEnd(l) - m_buffer.lineStart(l), average, width);
    m_rowIndex.reset(std::move(counts));
    m_wrapped.clear();
    m_wrappedAt = width;
    m_refineFrom = 0;
    m_refine.start(0, this);
}

// Makes estimated lines exact until the time slice is used up. The clock is read between steps, so
// a slice can overrun by one step. The timer stops once no estimate is left, and the scroll bars
// are updated once per slice, not per line.
void TextBox::refineRows() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < RefineSliceMs) {
        const qsizetype line = m_rowIndex.nextEstimate(m_refineFrom);
        m_refineFrom = line;
        if (line >= m_rowIndex.lines()) {
            m_refine.stop();
            break;
        }
        const qsizetype start = m_buffer.lineStart(line);
        const qsizetype len = m_buffer.lineContentEnd(line) - start;
        if (len >= LongLineLength) {
            // Through the kept rows, a step at a time: the line is shown from them later.
            rowsOf(line, rowsOf(line, 0).known() + RowsPerStep);
            // The line stays an estimate in the index until its last row is cut, so the next turn
            // finds it again and goes on from the rows now kept.
            continue;
        }
        // Counted without keeping the rows, which would push out those of the lines shown.
        if (BidiLine::holdsRightToLeft(m_buffer.mid(start, len))) {
            // Its rows come from the bidirectional layout, not from RowBreaker; rowsOf notes the
            // exact count in the index.
            rowCount(line);
            continue;
        }
        RowBreaker breaker(m_buffer, *m_metrics, start, len, wrapWidth());
        qint32 n = 0;
        // The test on `n` lets the body run once for an empty line, which still takes up one row.
        for (qsizetype rel = 0; n == 0 || rel < len; ++n)
            rel = breaker.rowEnd(rel);
        m_rowIndex.set(line, n, true);
    }
    updateScrollBars();
}

void TextBox::setTopRow(RowPos top) {
    m_top = top;
    updateScrollBars();
    viewport()->update();
    if (m_view.lineNumbers)
        m_gutter->update();
}

void TextBox::rewrap() {
    // The top row's first character, by the rows as they were cut.
    qsizetype topPos = m_buffer.lineStart(std::min(m_top.line, m_buffer.lineCount() - 1));
    {
        const qsizetype len = m_buffer.lineContentEnd(m_top.line) - topPos;
        // Looked up at the former width, or the old rows would not be found. If the top row is not
        // among them, the line's start serves instead.
        const LineRows& old = m_wrapped.find(topPos, len, m_wrappedAt);
        if (m_top.row < old.known())
            topPos += old.rowStart(m_top.row);
    }
    rebuildRowIndex();
    // The new top row holds the old one's first character but need not begin with it: if that was
    // character 80 and rows now end at 50 and 100, the row from 50 comes to the top.
    m_top = rowOfPosition(topPos);
    updateScrollBars();
    if (m_caretInView)
        ensureCaretVisibleWrapped();
    viewport()->update();
    m_gutter->update();
}

// Runs once the buffer holds the new text: `oldLastLine` counts lines as they were before the
// edit, while the lines read here are the new ones. The kept rows are adjusted first, because
// everything after may look rows up.
void TextBox::wrapAfterEdit(qsizetype pos, qsizetype removed, qsizetype inserted,
                            qsizetype firstLine, qsizetype oldLastLine, qsizetype lineStart,
                            bool withinLine, qsizetype topPos) {
    m_wrapped.edited(pos, removed, inserted, lineStart, withinLine);
    if (withinLine) {
        m_rowIndex.set(firstLine, estimatedRows(firstLine), false);
    } else {
        std::vector<qint32> counts;
        for (qsizetype l = firstLine, last = m_buffer.lineOf(pos + inserted); l <= last; ++l)
            counts.push_back(estimatedRows(l));
        m_rowIndex.replace(firstLine, oldLastLine - firstLine + 1, counts);
    }
    if (m_buffer.lineContentEnd(firstLine) - m_buffer.lineStart(firstLine) < LongLineLength)
        rowCount(firstLine); // a short line is exact at once
    // The edited lines are estimates again, so the search for estimates must go back to them if it
    // has already passed.
    m_refineFrom = std::min(m_refineFrom, firstLine);
    m_refine.start(0, this);
    // The top row stays on the character it began with.
    if (topPos > pos)
        topPos = topPos >= pos + removed ? topPos + inserted - removed : pos;
    m_top = rowOfPosition(std::clamp<qsizetype>(topPos, 0, length()));
}

void TextBox::ensureCaretVisibleWrapped() {
    m_caretInView = true;
    const RowPos r = rowOfPosition(m_caret);
    const qsizetype vis = visibleLineCount();
    // A caret above the view brings its row to the top; one below brings it to the last full row,
    // by stepping up vis - 1 rows from it.
    if (r < m_top) {
        setTopRow(r);
        return;
    }
    // Each line has at least one row, so a caret `vis` lines down is out of view without counting.
    // This cheap test comes first and spares cutting the lines between.
    if (r.line - m_top.line < vis && rowsFromTop(r) < vis)
        return;
    RowPos top = r;
    for (qsizetype i = 1; i < vis && previousRow(top); ++i) {
    }
    setTopRow(top);
}

// A negative m_desiredX means that no x is held yet. The held x is put back after setCaret, so
// that a run of moves through short rows comes back to the column it began in. At the first or
// last row the caret moves within that row.
void TextBox::moveCaretByRow(qsizetype rows, bool keepAnchor) {
    if (m_desiredX < 0)
        m_desiredX = xInRow(m_caret);
    RowPos r = rowOfPosition(m_caret);
    for (qsizetype i = 0; i < std::abs(rows); ++i)
        if (!(rows > 0 ? nextRow(r) : previousRow(r)))
            break;
    const double keep = m_desiredX;
    setCaret(positionInRow(r, keep), keepAnchor);
    m_desiredX = keep;
}

std::vector<TextBox::VisibleRow> TextBox::visibleRows() const {
    std::vector<VisibleRow> rows;
    const double lh = m_metrics->lineHeight();
    if (!m_view.wordWrap) {
        const qsizetype top = firstVisibleLine();
        const qsizetype last = std::min(m_buffer.lineCount() - 1, top + visibleLineCount());
        for (qsizetype line = top; line <= last; ++line)
            rows.push_back({line, true, double(line - top) * lh});
        return rows;
    }
    RowPos r = m_top;
    // One row more than visibleLineCount, for the row partly shown at the bottom.
    for (qsizetype k = 0; k <= visibleLineCount(); ++k) {
        rows.push_back({r.line, r.row == 0, double(k) * lh});
        if (!nextRow(r))
            break;
    }
    return rows;
}

// Draws rows downwards from m_top in one of three ways: a short line with its own layout in one
// go, a row of a long right-to-left line by that row's layout, and other rows piece by piece from
// measured places. Each way leaves endX and endsAtLeft for the line end's mark and the selected
// break, which are drawn alike for all.
void TextBox::paintWrapped(QPainter& p, const QRect& dirty) {
    const QPalette& pal = palette();
    const QColor ink = ForeColor();
    const double lh = m_metrics->lineHeight();
    const qsizetype selA = SelStart();
    const qsizetype selB = selA + SelLength();
    const QColor highlight = pal.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightedText = pal.color(QPalette::Active, QPalette::HighlightedText);
    const QColor markInk = pal.color(QPalette::PlaceholderText);
    const QColor matchColor = MatchHighlights::color(pal);
    const bool marks = m_view.whiteSpace;
    const double spaceWidth = m_metrics->advance(u' ');
    auto markPen = [&](qsizetype pos) {
        p.setPen(QPen(pos >= selA && pos < selB ? highlightedText : markInk, 1));
    };
    qsizetype bidiDrawn = -1;
    RowPos r = m_top;
    for (qsizetype k = 0; k <= visibleLineCount(); ++k) {
        const double y = double(k) * lh;
        if (y > dirty.bottom() + lh)
            break;
        const qsizetype start = m_buffer.lineStart(r.line);
        const qsizetype contentEnd = m_buffer.lineContentEnd(r.line);
        const LineRows& rows = rowsOf(r.line, r.row);
        const bool lastRow = rows.complete() && r.row == rows.known() - 1;
        const BidiLine* bidi =
            contentEnd - start < LongLineLength ? wrappedBidiLine(r.line) : nullptr;
        double endX = 0;
        bool endsAtLeft = false; // a right-to-left row, whose text ends at its left edge
        bool matchedBreak = false;
        if (bidi) {
            // The layout draws all its rows; once, from the first row shown.
            const double top = y - double(r.row) * lh;
            // The layout's first row may lie above the viewport: with the line's row 3 at y 0 and
            // rows 16 high, `top` is -48. Later rows of the line find it already drawn and just
            // take their endX.
            if (bidiDrawn != r.line) {
                bidiDrawn = r.line;
                std::vector<std::pair<qsizetype, qsizetype>> marked;
                if (m_matches.isOn())
                    for (const auto& [mStart, mLength] : m_matches.in(
                             m_buffer, std::max<qsizetype>(0, start - (m_matches.longest() - 1)),
                             contentEnd + 1))
                        marked.emplace_back(mStart - start, mStart + mLength - start);
                bidi->draw(p, QPointF(Margin, top), selA - start, selB - start, ink, highlight,
                           highlightedText, marked, matchColor);
                const QString& t = bidi->text();
                for (qsizetype i = 0; marks && i < t.size(); ++i) {
                    if (!WhiteSpaceMarks::isSpace(t[i].unicode()) && t[i] != u'\t')
                        continue;
                    const auto [left, right] = bidi->extent(i);
                    const QRectF cell(Margin + left, top + bidi->rowOf(i) * lh, right - left, lh);
                    markPen(start + i);
                    if (t[i] == u'\t')
                        WhiteSpaceMarks::drawTab(p, cell);
                    else
                        WhiteSpaceMarks::drawSpace(p, cell);
                }
            }
            endX = bidi->rowEndX(int(r.row));
            endsAtLeft = bidi->rightToLeft();
        } else if (y + lh >= dirty.top() - lh) {
            const qsizetype rs = rows.rowStart(r.row);
            const qsizetype re = rows.rowEnd(r.row);
            if (const auto layout = rowLayout(r.line, rs, re)) {
                // A row of a long line holding right-to-left text, laid out by itself.
                std::vector<std::pair<qsizetype, qsizetype>> marked;
                if (m_matches.isOn())
                    for (const auto& [mStart, mLength] : m_matches.in(
                             m_buffer,
                             std::max<qsizetype>(0, start + rs - (m_matches.longest() - 1)),
                             start + re + 1)) {
                        marked.emplace_back(mStart - start - rs, mStart + mLength - start - rs);
                        // The match takes in the break's first character: with the content ending
                        // at 120, one at 118 of length 3 covers 118 to 120.
                        if (lastRow && mStart <= contentEnd && mStart + mLength > contentEnd)
                            matchedBreak = true;
                    }
                layout->draw(p, QPointF(Margin, y), selA - start - rs, selB - start - rs, ink,
                             highlight, highlightedText, marked, matchColor);
                const QString& t = layout->text();
                for (qsizetype i = 0; marks && i < t.size(); ++i) {
                    if (!WhiteSpaceMarks::isSpace(t[i].unicode()) && t[i] != u'\t')
                        continue;
                    const auto [left, right] = layout->extent(i);
                    const QRectF cell(Margin + left, y, right - left, lh);
                    markPen(start + rs + i);
                    if (t[i] == u'\t')
                        WhiteSpaceMarks::drawTab(p, cell);
                    else
                        WhiteSpaceMarks::drawSpace(p, cell);
                }
                endX = layout->rowEndX(0);
                endsAtLeft = layout->rightToLeft();
            } else {
                const qsizetype rs = rows.rowStart(r.row);
                const QString text = m_buffer.mid(start + rs, rows.rowEnd(r.row) - rs);
                const std::vector<double> xs = Wrap::placesOf(*m_metrics, text);
                const qsizetype n = text.size();
                // Matches of the open search under the text, the selection over them; one that
                // reaches into the row begins at most the search's longest match before it.
                if (m_matches.isOn()) {
                    // With a longest match of 5 and a row starting at 200, the search begins at
                    // 196: a match there still covers character 200, while one at 195 ends before
                    // it.
                    const qsizetype from =
                        std::max<qsizetype>(0, start + rs - (m_matches.longest() - 1));
                    for (const auto& [mStart, mLength] :
                         m_matches.in(m_buffer, from, start + rs + n + 1)) {
                        const qsizetype ma = std::clamp<qsizetype>(mStart - start - rs, 0, n);
                        const qsizetype mb =
                            std::clamp<qsizetype>(mStart + mLength - start - rs, 0, n);
                        if (ma < mb)
                            p.fillRect(QRectF(Margin + xs[size_t(ma)], y,
                                              xs[size_t(mb)] - xs[size_t(ma)], lh),
                                       matchColor);
                        if (lastRow && mStart <= contentEnd && mStart + mLength > contentEnd)
                            matchedBreak = true;
                    }
                }
                // The selection relative to the row, cut to its ends. A selection wholly outside
                // gives a == b and an empty rectangle. For a row from 80 to 120 and a selection
                // from 100 to 200, `a` is 20 and `b` is 40.
                const qsizetype a = std::clamp<qsizetype>(selA - start - rs, 0, n);
                const qsizetype b = std::clamp<qsizetype>(selB - start - rs, 0, n);
                const QRectF selRect =
                    a < b ? QRectF(Margin + xs[size_t(a)], y, xs[size_t(b)] - xs[size_t(a)], lh)
                          : QRectF();
                if (a < b)
                    p.fillRect(selRect, highlight);
                for (qsizetype i = 0; i < n;) {
                    const char16_t c = text[i].unicode();
                    const QRectF cell(Margin + xs[size_t(i)], y, xs[size_t(i + 1)] - xs[size_t(i)],
                                      lh);
                    if (c == u'\t' || TextMetrics::isControl(c)) {
                        const bool selected = start + rs + i >= selA && start + rs + i < selB;
                        if (c != u'\t') {
                            drawControl(p, cell, c, selected ? highlightedText : ink);
                        } else if (marks) {
                            markPen(start + rs + i);
                            WhiteSpaceMarks::drawTab(p, cell);
                        }
                        ++i;
                        continue;
                    }
                    // The piece runs to the next tab or control, which have cells of their own.
                    // The character at `i` is neither, so `j` moves on by at least one and the
                    // loop ends.
                    qsizetype j = i;
                    while (j < n && text[j] != u'\t' && !TextMetrics::isControl(text[j].unicode()))
                        ++j;
                    const QString piece = text.mid(i, j - i);
                    const QPointF baseline(Margin + xs[size_t(i)], y + m_metrics->ascent());
                    const QRectF pieceRect(baseline.x(), y, xs[size_t(j)] - xs[size_t(i)], lh);
                    const bool shaped = TextMetrics::needsShaping(piece);
                    auto draw = [&] {
                        if (shaped)
                            m_metrics->drawShaped(p, baseline, piece);
                        else
                            p.drawText(baseline, piece);
                    };
                    // With a selection in the row the piece is drawn twice, in ink outside the
                    // selection and in the highlighted colour inside, so a glyph across the edge
                    // changes colour there and its shape stays whole. The two extra pixels each
                    // side leave room for glyphs that overhang. The restore removes the clip
                    // before the marks are drawn.
                    p.save();
                    if (!selRect.isNull())
                        p.setClipRegion(QRegion(pieceRect.toAlignedRect().adjusted(-2, 0, 2, 0)) -
                                        QRegion(selRect.toAlignedRect()));
                    p.setPen(ink);
                    draw();
                    if (!selRect.isNull()) {
                        p.setClipRect(selRect);
                        p.setPen(highlightedText);
                        draw();
                    }
                    p.restore();
                    for (qsizetype s = i; marks && s < j; ++s)
                        if (WhiteSpaceMarks::isSpace(text[s].unicode())) {
                            markPen(start + rs + s);
                            WhiteSpaceMarks::drawSpace(p, QRectF(Margin + xs[size_t(s)], y,
                                                                 xs[size_t(s + 1)] - xs[size_t(s)],
                                                                 lh));
                        }
                    i = j;
                }
                endX = xs.back();
            }
        }
        if (lastRow && marks && contentEnd < m_buffer.lineEnd(r.line)) {
            using WhiteSpaceMarks::LineEnd;
            // A break that does not begin with CR is a lone LF; one that does is CrLf when it is
            // two characters long, else Cr.
            const bool cr = m_buffer.at(contentEnd).unicode() == CR;
            const LineEnd kind = !cr                                          ? LineEnd::Lf
                                 : m_buffer.lineEnd(r.line) - contentEnd == 2 ? LineEnd::CrLf
                                                                              : LineEnd::Cr;
            markPen(contentEnd);
            const double w = std::max(spaceWidth, lh * 0.6);
            WhiteSpaceMarks::drawLineEnd(
                p, QRectF(Margin + (endsAtLeft ? endX - w : endX), y, w, lh), kind);
        }
        // A selected line break shows as a space-wide block after the line; so does one within
        // a match.
        const bool selectedBreak = selA <= contentEnd && selB > contentEnd;
        if (lastRow && contentEnd < m_buffer.lineEnd(r.line) && (selectedBreak || matchedBreak))
            p.fillRect(QRectF(Margin + (endsAtLeft ? endX - spaceWidth : endX), y, spaceWidth, lh),
                       selectedBreak ? highlight : matchColor);
        if (!nextRow(r))
            break;
    }
}

bool TextBox::viewportEvent(QEvent* e) {
    // The viewport's width changes with the window and with the scroll bars shown.
    if (e->type() == QEvent::Resize && m_view.wordWrap && wrapWidth() != m_wrappedAt)
        rewrap();
    return QAbstractScrollArea::viewportEvent(e);
}

} // namespace TextControl
