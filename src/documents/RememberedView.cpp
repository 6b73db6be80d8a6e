/*
 * Passes view settings from one document window to the next through a single object that is a
 * child of the MDI area. Each text box given to follow starts with the stored options, and its
 * later changes flow back into them.
 */
#include "documents/RememberedView.h"

#include "textbox/TextBox.h"

#include <QMdiArea>

RememberedView::RememberedView(QMdiArea* area) : QObject(area) {}

RememberedView& RememberedView::of(QMdiArea* area) {
    auto* view = area->findChild<RememberedView*>(QString(), Qt::FindDirectChildrenOnly);
    return view ? *view : *new RememberedView(area);
}

void RememberedView::follow(TextControl::TextBox* text) {
    // Set before `last` is captured and the signal connected, so that handing over the remembered
    // view is not taken for a change.
    text->setViewOptions(m_options);
    // Only the state that changed is taken: zooming one document keeps the wrap chosen in
    // another for the next new one.
    connect(text, &TextControl::TextBox::viewChanged, this,
            [this, text, last = text->viewOptions()]() mutable {
                const TextControl::ViewOptions now = text->viewOptions();
                if (now.wordWrap != last.wordWrap)
                    m_options.wordWrap = now.wordWrap;
                if (now.lineNumbers != last.lineNumbers)
                    m_options.lineNumbers = now.lineNumbers;
                if (now.whiteSpace != last.whiteSpace)
                    m_options.whiteSpace = now.whiteSpace;
                if (now.zoom != last.zoom)
                    m_options.zoom = now.zoom;
                last = now;
            });
}
