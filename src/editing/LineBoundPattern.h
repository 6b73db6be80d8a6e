#pragma once

#include <QString>

namespace Search {

// Whether a regular expression can never match a CR or an LF, told from its text alone and
// on the safe side: anything it cannot judge (a negated class, `\s`, `\W`, `(?s)`, a verb, a
// character given by its code) counts as able to. Such a pattern's matches never run over a
// line break, so a search that begins at a line's start makes there the same matches as one
// that began earlier.
bool IsLineBound(const QString& pattern);

} // namespace Search
