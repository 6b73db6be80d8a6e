#pragma once

#include <QString>

#include <functional>
#include <optional>

// Format > UnWebPagify: removes the leading spaces of every line of the active document.
void mnuUnWebPagify_Click();

// The text with the spaces (code 32) at the start of each line removed; lines end at CR LF, a
// lone CR or a lone LF, as the window shows them, and their number never changes.
QString RemoveLeadingSpaces(const QString& text);
// The same, telling `progress` (done, total) now and then; nothing once it said stop.
std::optional<QString>
RemoveLeadingSpaces(const QString& text,
                    const std::function<bool(qint64 done, qint64 total)>& progress);
