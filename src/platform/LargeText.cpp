/*
 * Advises the kernel on the large pages inside a range, and applies that to freshly reserved,
 * still empty strings.
 */
#include "platform/LargeText.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace Platform {

void AdviseLargePages(void* p, std::size_t bytes) {
#ifdef __linux__
    constexpr quintptr Huge = 2 * 1024 * 1024;
    // Start rounds up, end down: 5 MiB from 1 MiB gives 2 to 6 MiB.
    const quintptr from = (reinterpret_cast<quintptr>(p) + Huge - 1) & ~(Huge - 1);
    const quintptr to = (reinterpret_cast<quintptr>(p) + bytes) & ~(Huge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

QString ReservedText(qsizetype size) {
    QString s;
    s.reserve(size);
    AdviseLargePages(const_cast<QChar*>(s.constData()), std::size_t(size) * sizeof(QChar));
    return s;
}

} // namespace Platform
