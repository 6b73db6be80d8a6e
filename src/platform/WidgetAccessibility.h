#pragma once

class QWidget;

// What Qt's widgets leave unsaid to a screen reader.
namespace Platform {

// `widget` appears to a screen reader as a notification, named by its text (a label's text,
// else its accessible name), so that the reader speaks it when it is shown.
void MarkAsNotice(QWidget* widget);

// The document windows inside an MDI area tell that they are active, as top-level windows do:
// a screen reader takes the one holding the focus for the window it reads, and presents what
// happens there (a copy to the clipboard) only while that window is active.
void InstallSubWindowAccessibility();

} // namespace Platform
