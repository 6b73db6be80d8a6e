#include "documents/DiskChangeBar.h"

#include "platform/WidgetAccessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

DiskChangeBar::DiskChangeBar(QWidget* parent)
    : QFrame(parent), m_text(new QLabel(this)), m_reload(new QPushButton(u"&Reload"_s, this)),
      // Not "&Ignore": Alt+I belongs to the Insert menu, and a letter claimed twice runs
      // neither.
      m_ignore(new QPushButton(u"I&gnore"_s, this)) {
    setObjectName(u"diskChangeBar"_s);
    // Told to a screen reader when it appears, as it asks for a choice.
    Platform::MarkAsNotice(this);
    m_text->setObjectName(u"diskChangeText"_s);
    m_reload->setObjectName(u"diskChangeReload"_s);
    m_ignore->setObjectName(u"diskChangeIgnore"_s);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase); // stands out from the text below it
    m_text->setForegroundRole(QPalette::ToolTipText);
    // The buttons must not take the focus from the text: typing goes on while the bar shows.
    for (QPushButton* b : {m_reload, m_ignore}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_reload);
    layout->addWidget(m_ignore);
    connect(m_reload, &QPushButton::clicked, this, &DiskChangeBar::reloadClicked);
    connect(m_ignore, &QPushButton::clicked, this, &DiskChangeBar::ignoreClicked);
    hide();
}

void DiskChangeBar::tell(const QString& text, bool canReload) {
    if (m_text->text() != text) {
        m_text->setText(text);
        setAccessibleName(text);
    }
    m_reload->setVisible(canReload);
    show();
}

QString DiskChangeBar::text() const {
    return isVisible() ? m_text->text() : QString();
}
