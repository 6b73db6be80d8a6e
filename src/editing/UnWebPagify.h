#pragma once

#include <QString>

// Format > UnWebPagify: removes the leading spaces of every line of the active document.
void mnuUnWebPagify_Click();

// The text with the spaces (code 32) at the start of each line removed; lines are cut at
// CR LF only, and their number never changes.
QString RemoveLeadingSpaces(const QString& text);
