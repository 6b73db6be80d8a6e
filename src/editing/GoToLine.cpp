#include "editing/GoToLine.h"

#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "platform/Dialogs.h"
#include "textbox/TextBox.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// The 0-based line that a typed answer names in a text of `lineCount` lines: a whole number from
// 1, where any number past the last line names the last line. Anything else (empty, 0, negative,
// not a number) names none.
std::optional<qsizetype> lineFromAnswer(QStringView answer, qsizetype lineCount) {
    QStringView digits = answer.trimmed();
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    // More digits than any line count has: past the end, however large.
    const qsizetype number = digits.size() > 18 ? lineCount : digits.toLongLong();
    if (number < 1 || lineCount < 1)
        return std::nullopt;
    return std::min(number, lineCount) - 1;
}

} // namespace

void mnuGoToLine_Click() {
    const short a = ActiveDocIndex();
    if (a < 1 || !MainForm)
        return;
    const qsizetype lines = Documents[a]->Text1->buffer().lineCount();
    const std::optional<QString> answer = MainForm->dialogs().inputBox(
        MainForm, u"Line number (1 - %1):"_s.arg(lines), u"Go to Line"_s, false);
    if (!answer || !Documents[a])
        return;
    const std::optional<qsizetype> line = lineFromAnswer(*answer, lines);
    if (!line)
        return;
    TextControl::TextBox* text = Documents[a]->Text1;
    text->SetSelStart(text->buffer().lineStart(*line)); // scrolls the caret into view
}
