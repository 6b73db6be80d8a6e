#pragma once

#include <QStringView>

#include <optional>

// Edit > Go to Line: asks for a line number and puts the caret at the start of that line.
void mnuGoToLine_Click();

// The 0-based line that a typed answer names in a text of `lineCount` lines: a whole number from
// 1, where one past the last line names the last line. Anything else (empty, 0, negative, not a
// number) names none.
std::optional<qsizetype> LineFromAnswer(QStringView answer, qsizetype lineCount);
