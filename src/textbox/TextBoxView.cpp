// The view options: zoom, the line number gutter and the rows that the viewport shows.
#include "textbox/LineNumberGutter.h"
#include "textbox/TextBox.h"
#include "textbox/TextBoxRuns.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace TextControl {

namespace {

QFont paintFont(QFont f, int zoom) {
    // Without shaping, plain text is measured exactly by the table of advances.
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
    f.setKerning(false);
    if (zoom != Zoom::Normal) {
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * zoom / 100.0);
        else
            f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * zoom / 100.0))));
    }
    return f;
}

} // namespace

void TextBox::setViewOptions(const ViewOptions& view) {
    ViewOptions next = view;
    next.zoom = std::clamp(view.zoom, Zoom::Smallest, Zoom::Largest);
    if (next == m_view)
        return;
    const bool zoomed = next.zoom != m_view.zoom;
    const bool wrapped = next.wordWrap != m_view.wordWrap;
    const qsizetype topLine = firstVisibleLine();
    // A caret in view stays in view at the new size; one scrolled away is left where it is.
    const bool caretShown =
        zoomed && viewport()->rect().intersects(caretRect().toAlignedRect());
    m_view = next;
    if (wrapped && m_view.wordWrap) {
        // Rows from the line at the top; the rows are counted in the background from here.
        m_top = {topLine, 0};
        rebuildRowIndex();
        horizontalScrollBar()->setValue(0);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // a new width: rewraps
    } else if (wrapped) {
        m_refine.stop();
        m_rowIndex.clear();
        m_wrapped.clear();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_widest = 0;
        noteWidth(lineWidth(m_buffer.longestLine()));
    }
    if (zoomed)
        remeasure();
    updateScrollBars();
    if (wrapped && !m_view.wordWrap)
        verticalScrollBar()->setValue(int(topLine));
    if (caretShown)
        ensureCaretVisible();
    layoutGutter();
    m_gutter->update();
    viewport()->update();
    emit viewChanged();
}

void TextBox::remeasure() {
    m_metrics = std::make_unique<TextMetrics>(paintFont(font(), m_view.zoom));
    m_longLines.clear();
    m_bidi.clear();
    m_bidiRuns.clear();
    m_widest = 0;
    if (m_view.wordWrap)
        rewrap();
    else
        noteWidth(lineWidth(m_buffer.longestLine()));
    layoutGutter();
    updateScrollBars();
    m_gutter->update();
    viewport()->update();
}

void TextBox::layoutGutter() {
    const int width = m_view.lineNumbers ? m_gutter->preferredWidth() : 0;
    if (viewportMargins().left() != width)
        setViewportMargins(width, 0, 0, 0);
    m_gutter->setVisible(m_view.lineNumbers);
    if (m_view.lineNumbers) {
        const QRect area = contentsRect();
        m_gutter->setGeometry(area.left(), area.top(), width, viewport()->height());
    }
}

} // namespace TextControl
