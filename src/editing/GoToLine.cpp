/*
 * Asks for a line number and moves the caret of the active document there, cutting a number past
 * the end down to the last line.
 */
#include "editing/GoToLine.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "platform/Dialogs.h"
#include "textbox/TextBox.h"

#include <algorithm>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using namespace Module1;

void mnuGoToLine_Click() {
    const short a = ActiveDocIndex();
    if (a < 1 || !MainForm)
        return;
    const TextControl::TextBuffer& buffer = Documents[a]->Text1->buffer();
    const qsizetype lines = buffer.lineCount();
    const int caretLine = int(buffer.lineOf(Documents[a]->Text1->caretPosition())) + 1;
    // Any number from 1 is accepted: one past the end goes to the last line.
    const std::optional<int> number = MainForm->dialogs().numberBox(
        MainForm, u"Line number (1 - %1):"_s.arg(lines), u"Go to Line"_s, caretLine, 1,
        std::numeric_limits<int>::max());
    // The document is looked up again, since it may have gone while the box was open.
    if (!number || !Documents[a] || *number < 1)
        return;
    TextControl::TextBox* text = Documents[a]->Text1;
    // Typing 500 in a text of 20 lines gives min(500, 20) - 1 = 19, the last line counted from 0.
    const qsizetype line = std::min<qsizetype>(*number, text->buffer().lineCount()) - 1;
    text->SetSelStart(text->buffer().lineStart(line)); // scrolls the caret into view
}
