#pragma once

#include <QString>

#include <cstddef>

namespace Platform {

// Asks the system to back [p, p + bytes) with large pages: a large text is then filled with a
// few hundred page faults instead of tens of thousands. Only whole large pages inside the range
// are affected; small ranges are left alone.
void AdviseLargePages(void* p, std::size_t bytes);

// An empty string with room for `size` characters, advised as above.
QString ReservedText(qsizetype size);

} // namespace Platform
