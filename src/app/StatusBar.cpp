#include "app/StatusBar.h"

#include "documents/Form1.h"
#include "files/DocumentJournal.h"
#include "files/LineEndsRule.h"
#include "platform/WidgetAccessibility.h"
#include "textbox/TextBox.h"

#include <QAction>
#include "app/ElidedLabel.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace {

QLabel* field(const QString& name, QStatusBar* bar, QLabel* label = nullptr) {
    if (!label)
        label = new QLabel(bar);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    bar->addPermanentWidget(label);
    return label;
}

// Sets a label's text and visibility only when they change: most keystrokes move the caret and
// nothing else.
void setField(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

StatusBar::StatusBar(QMdiArea* area, QMenuBar* menu, QWidget* parent)
    : QStatusBar(parent), m_area(area), m_menuBar(menu), m_protection(field(u"statusProtection"_s, this, new ElidedLabel(this))),
      m_selection(field(u"statusSelection"_s, this)),
      m_position(field(u"statusPosition"_s, this)), m_encoding(field(u"statusEncoding"_s, this)),
      m_lineEnds(field(u"statusLineEnds"_s, this)), m_wrap(field(u"statusWrap"_s, this)),
      m_zoom(field(u"statusZoom"_s, this)) {
    setObjectName(u"statusBar"_s);
    // A journal that cannot be written is told to a screen reader as soon as it shows.
    Platform::MarkAsNotice(m_protection);
    // Room for a large line and column, so the fields do not shift as the caret moves.
    m_position->setMinimumWidth(fontMetrics().horizontalAdvance(u"Ln 99999, Col 9999"_s));
    connect(area, &QMdiArea::subWindowActivated, this, &StatusBar::scheduleRefresh);
    // A click on the encoding or the line ends opens the menu's choices for them.
    m_encoding->setToolTip(u"Reopen with another encoding"_s);
    m_lineEnds->setToolTip(u"Choose how Save writes the line ends"_s);
    for (QLabel* l : {m_encoding, m_lineEnds}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    // Commands change what no signal tells: Open and Save set the file's encoding.
    for (QAction* a : menu->findChildren<QAction*>())
        connect(a, &QAction::triggered, this, &StatusBar::scheduleRefresh);
    scheduleRefresh();
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == m_encoding || watched == m_lineEnds)) {
        const QString name =
            watched == m_encoding ? u"mnuReopenWithEncoding"_s : u"mnuLineEnds"_s;
        if (QMenu* menu = m_menuBar->findChild<QMenu*>(name)) {
            auto* label = static_cast<QLabel*>(watched);
            const QSize size = menu->sizeHint();
            menu->popup(label->mapToGlobal(QPoint(0, -size.height())));
        }
        return true;
    }
    return QStatusBar::eventFilter(watched, event);
}

void StatusBar::scheduleRefresh() {
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &StatusBar::refresh, Qt::QueuedConnection);
}

void StatusBar::follow(Form1* form) {
    if (form == m_form)
        return;
    disconnect(m_changeConnection);
    disconnect(m_selectionConnection);
    disconnect(m_viewConnection);
    clearMessage(); // a message told about the document shown before
    m_form = form;
    m_column.forget();
    m_selectionKey = {};
    if (!form)
        return;
    m_changeConnection = connect(form->Text1, &TextControl::TextBox::Change, this, [this] {
        clearMessage(); // what a message told is out of date once the text changes
        scheduleRefresh();
    });
    m_selectionConnection = connect(form->Text1, &TextControl::TextBox::selectionChanged, this,
                                    &StatusBar::scheduleRefresh);
    m_viewConnection = connect(form->Text1, &TextControl::TextBox::viewChanged, this,
                               &StatusBar::scheduleRefresh);
}

qsizetype StatusBar::selectedCharacters(const TextControl::TextBox& text) {
    const SelectionKey key{&text, text.buffer().revision(), text.SelStart(), text.SelLength()};
    // Most refreshes follow a caret that moved with nothing selected, or typing: only a
    // selection that changed is counted again.
    if (key != m_selectionKey) {
        m_selectionKey = key;
        m_selectedCharacters =
            key.length - text.buffer().characterPairs(key.start, key.start + key.length);
    }
    return m_selectedCharacters;
}

void StatusBar::refresh() {
    m_refreshPending = false;
    follow(qobject_cast<Form1*>(m_area->currentSubWindow()));
    refreshProtection();
    if (!m_form) {
        for (QLabel* l : {m_position, m_selection, m_encoding, m_lineEnds, m_wrap, m_zoom})
            setField(l, QString());
        return;
    }
    const TextControl::TextBox* text = m_form->Text1;
    const qsizetype caret = text->caretPosition();
    const qsizetype line = text->buffer().lineOf(caret); // a binary search of the line index
    const qsizetype column = m_column.column(text->buffer(), caret);
    setField(m_position, u"Ln %1, Col %2"_s.arg(line + 1).arg(column + 1));
    const qsizetype selected = selectedCharacters(*text);
    setField(m_selection, selected > 0 ? u"%1 selected"_s.arg(selected) : QString());
    setField(m_encoding, TextFile::LabelOf(m_form->Encoding));
    setField(m_lineEnds, TextFile::LineEndsLabel(m_form->LineEnds, m_form->LineEndsChoice));
    const TextControl::ViewOptions& view = text->viewOptions();
    setField(m_wrap, view.wordWrap ? u"Wrap"_s : QString());
    setField(m_zoom, view.zoom != TextControl::Zoom::Normal ? u"%1%"_s.arg(view.zoom) : QString());
}

void StatusBar::refreshProtection() {
    QString reason;
    for (QMdiSubWindow* w : m_area->subWindowList()) {
        auto* journal = w->findChild<Recovery::DocumentJournal*>(QString(),
                                                                 Qt::FindDirectChildrenOnly);
        if (!journal)
            continue;
        // Every window the bar has seen: a journal failing behind another window shows too.
        connect(journal, &Recovery::DocumentJournal::errorChanged, this,
                &StatusBar::scheduleRefresh, Qt::UniqueConnection);
        if (reason.isEmpty())
            reason = journal->error();
    }
    const QString told =
        reason.isEmpty() ? QString() : u"Not protected against a crash: %1"_s.arg(reason);
    setField(m_protection, told);
    m_protection->setToolTip(told); // whole, where the field is cut short
}
