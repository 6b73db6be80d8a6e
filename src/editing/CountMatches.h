#pragma once

#include "editing/SearchPattern.h"

#include <atomic>
#include <vector>

class QThreadPool;

namespace Search {

struct Counted {
    Outcome outcome = Outcome::NotFound;
    // Left to right, without overlaps: what Replace All would replace.
    std::vector<Match> matches;
};

// Every match of `pattern` in the whole text, as Pattern::every finds them. A plain search text
// is searched in parts on the threads of `pool` (none: on this thread alone); a regular
// expression in one pass. Ends soon with Cancelled once `stop` is set.
Counted CountMatches(const Pattern& pattern, const TextControl::TextSnapshot& text,
                     const std::atomic<bool>& stop, QThreadPool* pool);

} // namespace Search
