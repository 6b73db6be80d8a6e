#pragma once

#include <QSize>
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

// Each control grows only where its text would otherwise be cut; a wrapped label grows to hold
// every line at its width.
void growToFit(std::initializer_list<QWidget*> controls);

// The controls of a column, top to bottom, grow to fit; each moves down as far as those above it
// grew, so that the gaps between them stay.
void growColumn(std::initializer_list<QWidget*> column);

// Each control as wide as the widest of them: a column of buttons keeps a straight edge.
void sameWidth(std::initializer_list<QWidget*> controls);

// Moves `right` as one to the right, as far as needed to keep `gap` pixels beside `left`.
void keepRightOf(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right,
                 int gap);

// Moves `below` down, as far as needed to keep `gap` pixels under every one of `above`.
void keepBelow(std::initializer_list<QWidget*> above, QWidget* below, int gap);

// The fixed size that holds `design` and every child of `dialog` with `margin` pixels to spare
// at the right and the bottom.
QSize sizeToHold(const QWidget* dialog, QSize design, int margin);

// Tab moves through `order` as given.
void chainTabOrder(std::initializer_list<QWidget*> order);

// The main window is closed (or never opened): there is no document to search.
bool noDocuments();

} // namespace SearchDialogParts
