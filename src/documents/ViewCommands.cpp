/*
 * Changes how the active document is shown through one helper, changeView, which each menu handler
 * calls with a small function that alters a single option. The helper finds the document, reads
 * its options, applies the function and sets the result.
 */
#include "documents/ViewCommands.h"

#include "documents/Form1.h"
#include "documents/Module1.h"
#include "textbox/TextBox.h"

namespace {

// Changes the view of the active document (made first when none is open).
template <class Change> void changeView(Change&& change) {
    const short a = Module1::ActiveDocIndex();
    if (a < 1 || !Module1::Documents[a])
        return;
    TextControl::TextBox* text = Module1::Documents[a]->Text1;
    // The function works on a copy of the options, set back as a whole, so the states it does not
    // touch keep their values.
    TextControl::ViewOptions view = text->viewOptions();
    change(view);
    text->setViewOptions(view);
}

} // namespace

void mnuWordWrap_Click() {
    changeView([](TextControl::ViewOptions& v) { v.wordWrap = !v.wordWrap; });
}

void mnuLineNumbers_Click() {
    changeView([](TextControl::ViewOptions& v) { v.lineNumbers = !v.lineNumbers; });
}

void mnuShowWhiteSpace_Click() {
    changeView([](TextControl::ViewOptions& v) { v.whiteSpace = !v.whiteSpace; });
}

void mnuZoomIn_Click() {
    changeView([](TextControl::ViewOptions& v) { v.zoom = TextControl::Zoom::larger(v.zoom); });
}

void mnuZoomOut_Click() {
    changeView([](TextControl::ViewOptions& v) { v.zoom = TextControl::Zoom::smaller(v.zoom); });
}

void mnuResetZoom_Click() {
    changeView([](TextControl::ViewOptions& v) { v.zoom = TextControl::Zoom::Normal; });
}
