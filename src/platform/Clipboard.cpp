/*
 * Passes plain text to and from Qt's clipboard; each function asks for the clipboard anew, holds
 * nothing between calls and reports failure when there is none.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Platform {

bool Clipboard::Clear() {
    QClipboard* c = QGuiApplication::clipboard();
    if (!c)
        return false;
    c->clear();
    return true;
}

bool Clipboard::SetText(const QString& text) {
    QClipboard* c = QGuiApplication::clipboard();
    if (!c)
        return false;
    c->setText(text);
    return true;
}

std::optional<QString> Clipboard::GetText() {
    QClipboard* c = QGuiApplication::clipboard();
    if (!c)
        return std::nullopt;
    return c->text();
}

} // namespace Platform
