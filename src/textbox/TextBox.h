#pragma once

#include "textbox/BidiLine.h"
#include "textbox/BidiRuns.h"
#include "textbox/MatchHighlights.h"
#include "textbox/TextBoxAccessible.h"
#include "textbox/TextBuffer.h"
#include "textbox/TextMetrics.h"
#include "textbox/RowIndex.h"
#include "textbox/ViewOptions.h"
#include "textbox/VisualRuns.h"
#include "textbox/WrapRows.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>

class QPainter;

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace TextControl {

class LineNumberGutter;

// A multi-line plain-text control, fast on texts of any size.
//
// The whole text is one string in which CR LF is the line break and a lone CR or LF is an
// ordinary character; every character is kept exactly. Positions and lengths count UTF-16 code
// units, CR LF as two. On screen CR LF, a lone CR and a lone LF each end a visual line; how
// lines are shown beyond that (line numbers, white space, zoom) is the view's alone. Every change of the content, typed or assigned, raises Change() before the call
// that made it returns; an assignment that changes nothing raises nothing.
//
// Keys that the window's menu and shortcuts own (Del, Ctrl+Z, Ctrl+X, Ctrl+C, Ctrl+V, Ctrl+A,
// the function keys ...) are never acted on here, and there is no context menu: every edit other
// than typing goes through the program's own commands. Every key press is still delivered to the
// control, as to any text field, so that assistive tools hear it; the control hands it to the
// window's shortcuts before anything else.
class TextBox : public QAbstractScrollArea {
    Q_OBJECT

public:
    // The longest text the control takes (characters): positions fit in an int, for the
    // accessibility and input method interfaces, and line starts in 32 bits.
    static constexpr qsizetype MaxLength = qsizetype(0x7FFFFFFF);

    explicit TextBox(QWidget* parent = nullptr);
    ~TextBox() override;

    // Held over a command that sets the text, the caret or the selection in steps (Select All
    // sets the start, then the length; Redo the text, then the selection): assistive tools
    // hear its text change as it happens, and then only where the selection ended, or where
    // the caret did when neither the selection nor the text changed.
    class OneNotice {
    public:
        explicit OneNotice(TextBox* box);
        ~OneNotice();
        OneNotice(const OneNotice&) = delete;
        OneNotice& operator=(const OneNotice&) = delete;

    private:
        QPointer<TextBox> m_box;
    };

    QString Text() const;
    void SetText(const QString& text);
    // The same, keeping the given string as the text's storage without a copy.
    void SetText(QString&& text);
    // The same with the text's line index, made while the text was (by a file's reader).
    void SetText(QString&& text, LineIndex&& lines);
    // The text as it is now, without copying it; see TextSnapshot.
    TextSnapshot Snapshot() const;
    // Assigns the text of a snapshot, sharing its pieces: as SetText, raising Change unless the
    // text is the same.
    void SetText(const TextSnapshot& text);
    // The same, but the caret goes to the end of the part that differs, and the view follows it:
    // for putting back an earlier state of the same text.
    void RestoreText(const TextSnapshot& text);
    qsizetype length() const { return m_buffer.length(); }

    QString SelText() const;
    // Replaces the selection, or inserts at the caret; the caret ends after the new text.
    void SetSelText(const QString& text);
    qsizetype SelStart() const;
    // Puts the caret at `start` with an empty selection.
    void SetSelStart(qsizetype start);
    qsizetype SelLength() const;
    // Selects `length` characters from SelStart.
    void SetSelLength(qsizetype length);

    // 1-based position of the first occurrence of `what` at or after the 1-based `start`, or
    // 0: the text primitive's search, run on the control's text without copying it. It runs in
    // steps over the text, telling `progress`, if given, how far it has searched after each
    // step that leaves more to search; gives -1 when `progress` said stop.
    qsizetype SearchText(qsizetype start, QStringView what, bool matchCase,
                         const std::function<bool(qint64 done, qint64 total)>& progress = {}) const;

    // The text's colour: the palette's, following every change of it, until a colour is chosen
    // with SetForeColor.
    QColor ForeColor() const;
    void SetForeColor(const QColor& color);
    bool ForeColorChosen() const { return m_chosenColor.has_value(); }

    // The control's own one-step undo of its latest edit; a second Undo redoes it.
    bool CanUndo() const { return m_undo.has_value(); }
    void Undo();
    // Whether the latest change of the text was the user's typing (keys, the input method), as
    // against an assignment, a command's edit or the control's own Undo.
    bool lastChangeTyped() const { return m_lastChangeTyped; }

    // Where the caret is (the moving end of the selection), and its rectangle in viewport
    // coordinates.
    qsizetype caretPosition() const { return m_caret; }
    QRectF caretRect() const;
    // The caret rectangle that position `pos` would have, in viewport coordinates.
    QRectF positionRect(qsizetype pos) const;
    // The caret position nearest to a point of the viewport.
    qsizetype positionAt(QPointF viewportPoint) const;
    // The character drawn under a point of the viewport; past the end of a line, the line's end.
    qsizetype characterAt(QPointF viewportPoint) const;
    // The box of the character at `pos`, in viewport coordinates.
    QRectF characterRect(qsizetype pos) const;
    // Replaces `removed` characters at `pos` as an edit of the user's: Change is raised and the
    // caret ends after the new text.
    void replaceRange(qsizetype pos, qsizetype removed, const QString& text);
    const TextBuffer& buffer() const { return m_buffer; }
    // Marks the matches that `finder` gives in the lines on screen, each at most `longest`
    // characters long; none: nothing is marked.
    void setMatchFinder(MatchHighlights::Finder finder, qsizetype longest = 1);
    bool marksMatches() const { return m_matches.isOn(); }

    // How the text is shown; see ViewOptions. A zoom outside Zoom::Smallest to Zoom::Largest
    // is brought within them.
    const ViewOptions& viewOptions() const { return m_view; }
    void setViewOptions(const ViewOptions& view);
    // The measures of the font as drawn, zoom included.
    const TextMetrics& metrics() const { return *m_metrics; }
    // The rows of the viewport, top to bottom: the line each shows, whether it is that line's
    // first row, and its top in viewport coordinates.
    struct VisibleRow {
        qsizetype line;
        bool firstOfLine;
        double y;
    };
    std::vector<VisibleRow> visibleRows() const;
    // False while lines wrap and the scroll bar's count of rows is still partly an estimate,
    // being made exact in the background.
    bool rowsCounted() const { return !m_refine.isActive(); }

signals:
    void Change();
    // The view options changed, by setViewOptions or by Ctrl and the wheel.
    void viewChanged();
    // A middle click asks to paste the X11 selection at `pos`. The control leaves it to its
    // owner, who takes its undo snapshot first.
    void primaryPasteRequested(qsizetype pos);
    // The caret or the anchor of the selection is now at another position: moved by a key, the
    // mouse, an assignment or an edit (an edit raises Change() first).
    void selectionChanged();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Run;
    class RunWalker;
    struct Checkpoint {
        qsizetype rel;
        double x;
    };
    // Measured positions along a long line, so that showing or editing its far end does not
    // measure everything before it again.
    struct LongLine {
        qsizetype start;
        qsizetype length;
        std::vector<Checkpoint> checkpoints;
        double width = -1;        // below 0 until measured
        bool simpleNoTab = false; // all of it measured from the table, no tabs
        std::optional<bool> holdsRightToLeft = {}; // until looked at
        bool rightToLeft = false;                  // the line reads right to left
        std::optional<VisualRuns> visual = {};     // of a line holding right-to-left text
    };
    struct Edit {
        qsizetype pos;
        QString removed;
        QString inserted;
        bool typing;
    };
    enum class EditKind { Assigned, Typed, UndoRedo };

    void replace(qsizetype pos, qsizetype removed, const QString& inserted, EditKind kind);
    void assignWhole(const TextSnapshot& text, bool caretToChange);
    // The rest of a whole-text assignment, once the buffer holds the new text; `before` is the
    // old text where assistive tools or the caret need it. The caret goes to the end of what
    // differs, or to the start with the view at the top.
    void afterWholeText(const TextSnapshot& before, bool caretToChange);
    // Gives the keys the window's shortcuts before the control acts on it; true when one took it.
    bool offerToShortcuts(QKeyEvent* e);
    // Keeps what is known of long lines after an edit of [pos, pos + removed) into `inserted`
    // characters. `widthChange` is nothing for an edit across lines, NaN when the edit's width
    // cannot be told from the advance table, else the change in width of its line.
    // `insertsRightToLeft` tells that the inserted text holds right-to-left characters.
    void updateLongLinesForEdit(qsizetype pos, qsizetype removed, qsizetype inserted,
                                qsizetype lineStart, std::optional<double> widthChange,
                                bool insertsRightToLeft);
    // Widens the scroll range for the lines an edit has changed.
    void noteEditedLinesWidth(qsizetype firstLine, qsizetype lastLine);
    void setCaret(qsizetype pos, bool keepAnchor);
    qsizetype snap(qsizetype pos, bool forward) const;

    LongLine* longLine(qsizetype line) const;
    Checkpoint startFor(qsizetype line, qsizetype rel, double x) const;
    template <class Visit> void walk(qsizetype line, Checkpoint from, Visit&& visit) const;
    double lineWidth(qsizetype line) const;
    // Width of the first `k` characters of a run.
    double prefixWidth(const Run& r, qsizetype k) const;
    double xOf(qsizetype pos) const;
    qsizetype positionInLine(qsizetype line, double x) const;
    void noteWidth(double w);

    qsizetype firstVisibleLine() const;
    qsizetype visibleLineCount() const;
    void updateScrollBars();
    // Repaints one line's row of the viewport, and the rows either side.
    void updateLine(qsizetype line);
    void ensureCaretVisible();
    void moveCaretByKey(QKeyEvent* e);
    qsizetype graphemeStep(qsizetype pos, bool forward) const;
    // The edge of the character (as the user sees one) at or before `pos`.
    qsizetype characterStopAtOrBefore(qsizetype pos) const;
    qsizetype wordStep(qsizetype pos, bool forward) const;
    void selectWordAt(qsizetype pos);
    void restartBlink();
    void autoScrollTo(QPoint viewportPoint);
    void notifyAccessibility(qsizetype pos, const QString& removed, const QString& inserted);
    // The layout of a short line holding right-to-left text, or null.
    const BidiLine* bidiLine(qsizetype line) const;
    // In a long line, the run that holds the character at `rel`, or when `rel` is below 0 the
    // one drawn at `x`, if it has a layout of its own: the layout, the run's start and its x.
    struct BidiRunHit {
        std::shared_ptr<const BidiLine> layout;
        qsizetype rel;
        double x;
    };
    std::optional<BidiRunHit> bidiRunAt(qsizetype line, qsizetype rel, double x) const;
    // ---- long lines holding right-to-left text (TextBoxVisual.cpp) ----
    // Whether the long line holds right-to-left text, and its direction; true when it does.
    bool classify(LongLine& ll) const;
    // The same, where `found` tells that right-to-left text was seen already, or else none lies
    // before `from`.
    void classifyFrom(LongLine& ll, qsizetype from, bool found) const;
    // The runs of a long line holding right-to-left text, in the order drawn; null for any
    // other line. Valid until another line is asked about.
    const VisualRuns* visualRuns(qsizetype line) const;
    // The runs of the line `ll` from `from` on, each as VisualRuns keeps it; while `more`
    // says go on before each.
    template <class More>
    std::vector<VisualRuns::Run> visualRunsFrom(const LongLine& ll, Checkpoint from,
                                                More&& more) const;
    // Keeps the visual runs of `ll` after an edit of [rel, rel + removed) into `inserted`
    // characters: the runs around the edit are cut again, the others move.
    void visualAfterEdit(LongLine& ll, qsizetype rel, qsizetype removed,
                         qsizetype inserted) const;
    // Calls visit(run) for the run `index` of such a line as the walk gives it, at its drawn x.
    template <class Visit>
    void visitRun(qsizetype line, const VisualRuns& v, size_t index, Visit&& visit) const;
    // Calls place(k, x) for every caret place of a run, x from the run's left edge.
    template <class Place> void forEachPlace(const Run& r, Place&& place) const;
    // Positions to x and back in such a line.
    double visualX(qsizetype line, const VisualRuns& v, qsizetype rel) const;
    qsizetype visualPosition(qsizetype line, const VisualRuns& v, double x) const;
    // The character drawn at `x`, or -1 where none is.
    qsizetype visualCharacter(qsizetype line, const VisualRuns& v, double x) const;
    // With word wrap, the layout of the row [rowStart, rowEnd) of a long line holding
    // right-to-left text, laid out by itself in the line's direction; null for other rows.
    std::shared_ptr<const BidiLine> rowLayout(qsizetype line, qsizetype rowStart,
                                              qsizetype rowEnd) const;
    // Raises selectionChanged() when the caret or the anchor moved since it was last raised.
    void noteSelection();
    // Builds the drawing font and its measures again (a new font or zoom).
    void remeasure();
    // Places the line number gutter, or hides it.
    void layoutGutter();
    void selectLineAt(qsizetype pos);
    // Draws a dot on each space of a run drawn at (sx, y); `pen` sets the ink for a position.
    template <class Pen>
    void drawSpaceMarks(QPainter& p, const Run& r, double sx, double y, Pen&& pen) const;
    // The same for text laid out by `layout` at (sx, y); `pen` is given positions of it.
    template <class Pen>
    void drawSpaceMarks(QPainter& p, const BidiLine& layout, double sx, double y, Pen&& pen) const;
    // The matches to mark in lines first to last, in order.
    std::vector<MatchHighlights::Range> matchesOnScreen(qsizetype first, qsizetype last) const;

    // ---- word wrap (TextBoxWrap.cpp) ----
    // A visual row: a line and the row of it, counted from 0.
    struct RowPos {
        qsizetype line;
        qsizetype row;
        auto operator<=>(const RowPos&) const = default;
    };
    double wrapWidth() const;
    // The layout of a short line holding right-to-left text, cut into rows, or null.
    const BidiLine* wrappedBidiLine(qsizetype line) const;
    // The rows of `line`, known at least as far as `row` and the row holding the position
    // `rel` of the line (or to the line's end).
    const LineRows& rowsOf(qsizetype line, qsizetype row, qsizetype rel = -1) const;
    // Every row of `line`; the row index learns the exact count.
    qsizetype rowCount(qsizetype line) const;
    qint32 estimatedRows(qsizetype line) const;
    RowPos rowOfPosition(qsizetype pos) const;
    qsizetype rowStartPosition(RowPos r) const;
    bool nextRow(RowPos& r) const;
    bool previousRow(RowPos& r) const;
    // The row `k` rows below (or above, for k < 0) the top row of the viewport.
    RowPos rowFromTop(qsizetype k) const;
    // Rows from the viewport's top row down to `r`: counted where near, else from the index.
    qint64 rowsFromTop(RowPos r) const;
    // The x of `pos` on its row, from the row's start; the position nearest to `x` on `r`.
    double xInRow(qsizetype pos) const;
    qsizetype positionInRow(RowPos r, double x) const;
    // Counts for every line estimated from their lengths, refined later by refineRows().
    void rebuildRowIndex();
    // Tells the row index what is now known of `line`.
    void noteRows(qsizetype line, const LineRows& rows) const;
    // Cuts lines into rows in a short slice of time, from the first line still estimated.
    void refineRows();
    void setTopRow(RowPos top);
    // Rewraps at the current width, keeping the character at the top of the viewport there.
    void rewrap();
    void ensureCaretVisibleWrapped();
    void moveCaretByRow(qsizetype rows, bool keepAnchor);
    void paintWrapped(QPainter& p, const QRect& dirty);
    // The character's short name in a small box, as a control is shown.
    void drawControl(QPainter& p, const QRectF& cell, char16_t c, const QColor& ink) const;
    // After an edit of [pos, pos + removed) into `inserted` characters spanning lines
    // [firstLine, oldLastLine] before it; `topPos` is where the top row started before.
    void wrapAfterEdit(qsizetype pos, qsizetype removed, qsizetype inserted, qsizetype firstLine,
                       qsizetype oldLastLine, qsizetype lineStart, bool withinLine,
                       qsizetype topPos);

    TextBuffer m_buffer;
    std::unique_ptr<TextMetrics> m_metrics;
    mutable std::vector<LongLine> m_longLines;
    qsizetype m_anchor = 0;
    qsizetype m_caret = 0;
    qsizetype m_notedAnchor = 0;
    qsizetype m_notedCaret = 0;
    double m_desiredX = -1; // kept while moving up and down
    double m_widest = 0;
    std::optional<QColor> m_chosenColor;
    std::optional<Edit> m_undo;
    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_caretOn = false;
    bool m_selecting = false;
    bool m_offeringKey = false; // while a key is offered to the shortcuts
    bool m_lastChangeTyped = false;
    QPoint m_lastDragPoint;
    QBasicTimer m_blink;
    QBasicTimer m_autoScroll;
    BidiLines m_bidi;
    BidiRuns m_bidiRuns; // the runs of long lines, see Run::bidi
    CaretNotifier m_caretNotifier;
    // While a OneNotice is held: how many, the text before the first, and whether it changed.
    int m_noticeHolds = 0;
    TextSnapshot m_textBeforeNotice;
    bool m_textChangedInNotice = false;
    ViewOptions m_view;
    LineNumberGutter* m_gutter; // a child: Qt owns it
    int m_wheelZoom = 0;        // wheel angle not yet turned into a zoom step
    mutable WrappedLines m_wrapped;
    mutable RowIndex m_rowIndex;
    mutable bool m_rowsChanged = false; // the index changed while painting: scroll range later
    RowPos m_top{0, 0};                 // the viewport's top row while lines wrap
    bool m_settingTop = false;          // the scroll bar follows m_top, not the other way
    bool m_caretInView = false;         // kept in view by a new wrap width too
    double m_wrappedAt = 0;             // the wrap width the row index was made for
    qsizetype m_refineFrom = 0;
    QBasicTimer m_refine;
    // A press soon after a double click, near it, is a triple click.
    QElapsedTimer m_doubleClickTime;
    QPoint m_doubleClickPoint;
    MatchHighlights m_matches;
};

} // namespace TextControl
