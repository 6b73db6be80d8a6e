#pragma once

#include <QString>
#include <QStringView>

// Small pure text operations that the editor's commands are written in terms of.
namespace Platform {

enum class CompareMode { Exact, IgnoreCase };

// The number that leads a text. Blanks, tabs and line feeds are passed over wherever they
// stand; "&H" introduces hexadecimal digits; reading stops at the first character that cannot
// continue the number; a text with no leading number gives 0.
double NumberFromText(QStringView text);

// 1-based position of the first occurrence of `what` in `text` that begins at or after the
// 1-based `start`, or 0 when there is none (also for any start past the end of the text).
qsizetype SearchText(qsizetype start, QStringView text, QStringView what, CompareMode mode);

// The text without its leading spaces (code 32 only).
QStringView TrimLeadingSpaces(QStringView text);

} // namespace Platform
