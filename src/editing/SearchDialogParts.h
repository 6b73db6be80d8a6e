#pragma once

#include <QString>
#include <Qt>

#include <initializer_list>

class QPushButton;
class QWidget;

// What the Find and Replace dialogs build alike.
namespace SearchDialogParts {

// A window of its own beside the main window, with a title and a close box.
inline constexpr Qt::WindowFlags WindowFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// A button that never answers Enter: the dialogs have no default button at all.
QPushButton* plainButton(const QString& caption, QWidget* parent);

// Each control grows only where its text would otherwise be cut.
void growToFit(std::initializer_list<QWidget*> controls);

// Tab moves through `order` as given.
void chainTabOrder(std::initializer_list<QWidget*> order);

// The main window is closed (or never opened): there is no document to search.
bool noDocuments();

} // namespace SearchDialogParts
