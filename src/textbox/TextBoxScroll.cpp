// Geometry and scrolling: which lines are visible, the scroll ranges, the rectangles of
// positions, keeping the caret in view, and the wheel and the drag's auto-scroll.
#include "textbox/TextBox.h"
#include "textbox/LineNumberGutter.h"
#include "textbox/TextBoxRuns.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TextControl {

using namespace TextBoxLayout;

// Without wrap the vertical bar counts lines, so its value is the first line. With wrap it counts
// rows, and only m_top knows which line the top row belongs to.
qsizetype TextBox::firstVisibleLine() const {
    return m_view.wordWrap ? m_top.line : verticalScrollBar()->value();
}

// Rounds down, so a line partly shown at the bottom is not counted: 100 pixels at 18 a line give
// 5. Never less than 1, which the paging and caret arithmetic rely on.
qsizetype TextBox::visibleLineCount() const {
    return std::max<qsizetype>(1, qsizetype(viewport()->height() / m_metrics->lineHeight()));
}

void TextBox::updateScrollBars() {
    const qsizetype vis = visibleLineCount();
    QScrollBar* v = verticalScrollBar();
    if (m_view.wordWrap) {
        // The bar counts rows and follows the top row, which stays where it is.
        constexpr qint64 Largest = std::numeric_limits<int>::max();
        // setRange and setValue can both move the bar and so call scrollContentsBy. While this is
        // set it leaves m_top alone; otherwise a capped or estimated value would be mapped back to
        // another row.
        m_settingTop = true;
        v->setRange(0, int(std::clamp<qint64>(m_rowIndex.total() - vis, 0, Largest)));
        v->setPageStep(int(vis));
        v->setSingleStep(1);
        v->setValue(int(std::min(m_rowIndex.rowsBefore(m_top.line) + m_top.row, Largest)));
        m_settingTop = false;
        horizontalScrollBar()->setRange(0, 0);
        return;
    }
    v->setRange(0, int(std::max<qsizetype>(0, m_buffer.lineCount() - vis)));
    v->setPageStep(int(vis));
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    // The cap of 2.0e9 lies below the largest int, so a huge line width still converts to a valid
    // range.
    const int content = int(std::min(std::ceil(m_widest + 2 * Margin + 2), 2.0e9));
    h->setRange(0, std::max(0, content - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setSingleStep(std::max(1, int(m_metrics->fm().averageCharWidth() * 2)));
}

QRectF TextBox::positionRect(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, length());
    if (m_view.wordWrap) {
        const double y = double(rowsFromTop(rowOfPosition(pos))) * m_metrics->lineHeight();
        return QRectF(Margin + xInRow(pos), y, 1, m_metrics->lineHeight());
    }
    const qsizetype line = m_buffer.lineOf(pos);
    const double y = double(line - firstVisibleLine()) * m_metrics->lineHeight();
    const double x = Margin + xOf(pos) - horizontalScrollBar()->value();
    return QRectF(x, y, 1, m_metrics->lineHeight());
}

// Text being composed is not in the buffer, so the caret's rectangle is moved by the width of the
// composed text before its cursor.
QRectF TextBox::caretRect() const {
    QRectF r = positionRect(m_caret);
    if (!m_preedit.isEmpty())
        r.translate(m_metrics->fm().horizontalAdvance(m_preedit.left(m_preeditCursor)), 0);
    return r;
}

qsizetype TextBox::positionAt(QPointF p) const {
    if (m_view.wordWrap)
        return positionInRow(rowFromTop(qsizetype(std::floor(p.y() / m_metrics->lineHeight()))),
                             p.x() - Margin);
    // Rounding down matters above the viewport: y = -5 at 20 a line gives -1, the line above,
    // where plain truncation would give 0.
    const qsizetype line = std::clamp<qsizetype>(
        firstVisibleLine() + qsizetype(std::floor(p.y() / m_metrics->lineHeight())), 0,
        m_buffer.lineCount() - 1);
    return positionInLine(line, p.x() - Margin + horizontalScrollBar()->value());
}

void TextBox::ensureCaretVisible() {
    if (m_view.wordWrap) {
        ensureCaretVisibleWrapped();
        return;
    }
    const qsizetype line = m_buffer.lineOf(m_caret);
    const qsizetype first = firstVisibleLine();
    const qsizetype vis = visibleLineCount();
    if (line < first)
        verticalScrollBar()->setValue(int(line));
    else if (line >= first + vis)
        verticalScrollBar()->setValue(int(line - vis + 1));

    const double x = xOf(m_caret);
    noteWidth(x);
    // A caret that leaves sideways lands inside the view, not at its edge: with w 300 and x 1000
    // the bar goes to 800, the caret 200 from the left.
    const double w = std::max(1.0, viewport()->width() - 2 * Margin - 2);
    QScrollBar* h = horizontalScrollBar();
    if (x < h->value())
        h->setValue(int(std::max(0.0, x - w / 3)));
    else if (x > h->value() + w)
        h->setValue(int(std::ceil(x - w * 2 / 3)));
}

void TextBox::updateLine(qsizetype line) {
    if (m_view.wordWrap) {
        viewport()->update(); // the rows below an edit may move
        return;
    }
    const double lh = m_metrics->lineHeight();
    const double y = double(line - firstVisibleLine()) * lh;
    // Glyphs reach beyond their row (the dots below Arabic letters): the rows either side are
    // repainted too, or what the line drew there before the edit would stay.
    viewport()->update(QRectF(0, y - lh, viewport()->width(), 3 * lh).toAlignedRect());
}

void TextBox::scrollContentsBy(int, int dy) {
    if (m_view.wordWrap && !m_settingTop) {
        // Moved by the bar or the wheel: the top row is where the index puts that row.
        const auto [line, row] = m_rowIndex.lineAt(verticalScrollBar()->value());
        // The index may hold an estimate larger than the real count, so the row is limited to the
        // last one that rowsOf could cut.
        m_top = {line, std::min<qsizetype>(row, rowsOf(line, row).known() - 1)};
        // The user has scrolled away: rewrap then leaves the view alone instead of bringing the
        // caret back.
        m_caretInView = false;
    }
    viewport()->update();
    if (dy != 0 && m_view.lineNumbers)
        m_gutter->update();
}

void TextBox::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // Comes before the scroll bars, since the gutter's margin changes the viewport width that
    // their ranges are worked out from.
    layoutGutter();
    updateScrollBars();
}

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
    // Taken after the bars have moved, so the caret lands on the text now shown at the edge
    // nearest the pointer.
    const QPoint inside(std::clamp(p.x(), r.left(), r.right()),
                        std::clamp(p.y(), r.top(), r.bottom()));
    m_caret = positionAt(inside);
    viewport()->update();
    noteSelection();
}

void TextBox::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        // Zoom by whole notches; a fine-grained wheel adds up to one first.
        m_wheelZoom += e->angleDelta().y();
        ViewOptions view = m_view;
        // The remainder is kept for the next event: -300 zooms out two steps and leaves -60.
        for (; m_wheelZoom >= 120; m_wheelZoom -= 120)
            view.zoom = Zoom::larger(view.zoom);
        for (; m_wheelZoom <= -120; m_wheelZoom += 120)
            view.zoom = Zoom::smaller(view.zoom);
        setViewOptions(view);
        e->accept();
        return;
    }
    if (e->modifiers() & Qt::ShiftModifier) {
        const int steps = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
        QScrollBar* h = horizontalScrollBar();
        // One notch is 120 and moves three single steps. Multiplying before dividing lets a
        // fraction of a notch still scroll.
        h->setValue(h->value() - steps * h->singleStep() * 3 / 120);
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

} // namespace TextControl
