// The control's content: construction, the text and its assignment, edits and the one-step
// undo, the search, the colour and the font. Measuring, painting, scrolling, the caret and the
// keys live in the TextBox*.cpp files beside this one.
#include "textbox/TextBox.h"
#include "textbox/LineNumberGutter.h"
#include "textbox/TextBoxRuns.h"
#include "textbox/TextDifference.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace TextControl {

using namespace TextBoxLayout;

namespace {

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

} // namespace

TextBox::TextBox(QWidget* parent)
    : QAbstractScrollArea(parent), m_gutter(new LineNumberGutter(this)) {
    InstallTextBoxAccessibility();
    remeasure();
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

TextBox::OneNotice::OneNotice(TextBox* box) : m_box(box) {
    if (box->m_noticeHolds++ == 0) {
        box->m_textBeforeNotice = QAccessible::isActive() ? box->m_buffer.snapshot() : TextSnapshot();
        box->m_textChangedInNotice = false;
    }
    box->m_caretNotifier.hold();
}

TextBox::OneNotice::~OneNotice() {
    if (!m_box || --m_box->m_noticeHolds > 0) {
        if (m_box)
            m_box->m_caretNotifier.release(m_box, false);
        return;
    }
    TextBox* box = m_box;
    const bool changed = box->m_textChangedInNotice;
    if (changed && QAccessible::isActive()) {
        // One change for the range that differs, however many steps made it.
        const TextSnapshot before = std::exchange(box->m_textBeforeNotice, TextSnapshot());
        const TextSnapshot after = box->m_buffer.snapshot();
        const TextChange c = Differing(before, after);
        box->notifyAccessibility(c.pos, Mid(before, c.pos, c.removed), Mid(after, c.pos, c.inserted));
    }
    box->m_textBeforeNotice = TextSnapshot();
    box->m_caretNotifier.release(box, changed);
}

void TextBox::SetText(const QString& text) {
    SetText(QString(text)); // shares the characters, copies nothing
}

void TextBox::SetText(QString&& text) {
    SetText(std::move(text), LineIndex());
}

void TextBox::SetText(QString&& text, LineIndex&& lines) {
    if (text.size() > MaxLength || m_buffer.equals(text))
        return;
    // The old text is kept only as long as it takes to tell assistive tools what differs.
    const TextSnapshot before = QAccessible::isActive() ? m_buffer.snapshot() : TextSnapshot();
    m_buffer.setText(text, std::move(lines));
    afterWholeText(before, false);
}

TextSnapshot TextBox::Snapshot() const {
    return m_buffer.snapshot();
}

void TextBox::SetText(const TextSnapshot& text) {
    assignWhole(text, false);
}

void TextBox::RestoreText(const TextSnapshot& text) {
    assignWhole(text, true);
}

void TextBox::assignWhole(const TextSnapshot& text, bool caretToChange) {
    if (text.size() > MaxLength || m_buffer.equals(text))
        return;
    const TextSnapshot before =
        QAccessible::isActive() || caretToChange ? m_buffer.snapshot() : TextSnapshot();
    m_buffer.setText(text);
    afterWholeText(before, caretToChange);
}

void TextBox::afterWholeText(const TextSnapshot& before, bool caretToChange) {
    // Where the old and the new text differ, found over their shared pieces: texts that are
    // mostly the same (an earlier state of this one) cost no copy.
    const TextSnapshot after = m_buffer.snapshot();
    const bool told = QAccessible::isActive() && m_noticeHolds == 0;
    const TextChange change = caretToChange || told
                                  ? Differing(before, after)
                                  : TextChange{0, 0, length()};
    m_longLines.clear();
    m_undo.reset();
    m_preedit.clear();
    m_desiredX = -1;
    m_widest = 0;
    if (m_view.wordWrap) {
        m_top = {0, 0};
        rebuildRowIndex();
    } else {
        noteWidth(lineWidth(m_buffer.longestLine()));
    }
    if (caretToChange) {
        m_anchor = m_caret = snap(change.pos + change.inserted, true);
        updateScrollBars();
        ensureCaretVisible();
    } else {
        m_anchor = m_caret = 0;
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
        updateScrollBars();
        // The caret at the text's start is in view: at the right end of a right-to-left line.
        if (!m_view.wordWrap)
            ensureCaretVisible();
    }
    layoutGutter();
    m_gutter->update();
    viewport()->update();
    if (QAccessible::isActive() && m_noticeHolds > 0)
        m_textChangedInNotice = true; // told with the rest of the command
    else if (QAccessible::isActive())
        notifyAccessibility(change.pos, Mid(before, change.pos, change.removed),
                            Mid(after, change.pos, change.inserted));
    m_lastChangeTyped = false;
    emit Change();
    noteSelection();
}

QString TextBox::SelText() const {
    return m_buffer.mid(SelStart(), SelLength());
}

void TextBox::SetSelText(const QString& text) {
    replace(SelStart(), SelLength(), text, EditKind::Assigned);
}

void TextBox::replaceRange(qsizetype pos, qsizetype removed, const QString& text) {
    replace(pos, removed, text, EditKind::Assigned);
}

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
        if (from + Step < length() && progress &&
            !progress(from + Step - (start - 1), length() - (start - 1)))
            return -1;
    }
    return 0;
}

void TextBox::setMatchFinder(MatchHighlights::Finder finder, qsizetype longest) {
    m_matches.setFinder(std::move(finder), longest);
    viewport()->update();
}

QColor TextBox::ForeColor() const {
    return m_chosenColor.value_or(palette().color(QPalette::Text));
}

void TextBox::SetForeColor(const QColor& color) {
    m_chosenColor = color;
    viewport()->update();
}

void TextBox::Undo() {
    if (!m_undo)
        return;
    const Edit e = *m_undo;
    replace(e.pos, e.inserted.size(), e.removed, EditKind::UndoRedo);
    // A second Undo puts the edit back.
    m_undo = Edit{e.pos, e.inserted, e.removed, false};
    m_anchor = e.pos;
    m_caret = e.pos + e.removed.size();
    ensureCaretVisible();
    viewport()->update();
    noteSelection();
}

void TextBox::replace(qsizetype pos, qsizetype removed, const QString& inserted, EditKind kind) {
    pos = std::clamp<qsizetype>(pos, 0, length());
    removed = std::clamp<qsizetype>(removed, 0, length() - pos);
    if (length() - removed + inserted.size() > MaxLength)
        return; // refused whole rather than cut short
    const QString removedText = m_buffer.mid(pos, removed);
    if (removedText == inserted) {
        m_anchor = m_caret = pos + inserted.size();
        ensureCaretVisible();
        viewport()->update();
        noteSelection();
        return;
    }

    const qsizetype lineBefore = m_buffer.lineOf(pos);
    const qsizetype linesBefore = m_buffer.lineCount();
    const qsizetype lineStartBefore = m_buffer.lineStart(lineBefore);
    const bool withinOneLine = pos + removed <= m_buffer.lineContentEnd(lineBefore) &&
                               std::none_of(inserted.begin(), inserted.end(), isBreak);
    // Only that line changes on screen when the old caret and selection were on it too.
    const bool onlyThisLine = withinOneLine && m_buffer.lineOf(m_anchor) == lineBefore &&
                              m_buffer.lineOf(m_caret) == lineBefore;
    // How the edit changes the width of its line, where that can be told without measuring
    // the line again.
    std::optional<double> widthChange;
    if (withinOneLine) {
        widthChange = NAN;
        if (isSimpleText(inserted) && isSimpleText(removedText))
            widthChange = m_metrics->runWidth(inserted) - m_metrics->runWidth(removedText);
    }

    const qsizetype lastLineBefore = m_buffer.lineOf(pos + removed);
    const qsizetype topBefore = m_view.wordWrap ? rowStartPosition(m_top) : 0;
    m_buffer.replace(pos, removed, inserted);
    updateLongLinesForEdit(pos, removed, inserted.size(), lineStartBefore, widthChange,
                           BidiLine::holdsRightToLeft(inserted));
    if (m_view.wordWrap)
        wrapAfterEdit(pos, removed, inserted.size(), lineBefore, lastLineBefore, lineStartBefore,
                      withinOneLine, topBefore);

    if (kind == EditKind::Typed && m_undo && m_undo->typing && removed == 0 &&
        pos == m_undo->pos + m_undo->inserted.size()) {
        m_undo->inserted += inserted; // consecutive typing undoes as one
    } else if (kind != EditKind::UndoRedo) {
        m_undo = Edit{pos, removedText, inserted, kind == EditKind::Typed};
    }

    m_anchor = m_caret = pos + inserted.size();
    m_desiredX = -1;
    if (!m_view.wordWrap)
        noteEditedLinesWidth(m_buffer.lineOf(pos), m_buffer.lineOf(pos + inserted.size()));
    updateScrollBars();
    if (m_view.lineNumbers && m_buffer.lineCount() != linesBefore) {
        layoutGutter(); // the numbers below the edit moved, and may need another digit
        m_gutter->update();
    }
    ensureCaretVisible(); // a scroll repaints everything on its own
    restartBlink();
    if (onlyThisLine)
        updateLine(lineBefore);
    else
        viewport()->update();
    notifyAccessibility(pos, removedText, inserted);
    m_lastChangeTyped = kind == EditKind::Typed;
    emit Change();
    noteSelection();
}

void TextBox::notifyAccessibility(qsizetype pos, const QString& removed, const QString& inserted) {
    if (!QAccessible::isActive())
        return;
    if (m_noticeHolds > 0) {
        m_textChangedInNotice = true; // told once, when the last notice is let go
        return;
    }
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

void TextBox::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange) {
        viewport()->update(); // a theme changed while running: its colours at once
        m_gutter->update();
    }
    if (e->type() == QEvent::FontChange)
        remeasure();
    QAbstractScrollArea::changeEvent(e);
}

} // namespace TextControl
