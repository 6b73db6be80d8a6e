/*
 * Gives the kernel hints about the memory of large buffers: that a range suits huge pages, or,
 * from a helper thread, that its pages are wanted before a writer reaches them. Elsewhere than on
 * Linux the hints do nothing.
 */
#include "textbox/LargeText.h"

#include <algorithm>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace TextControl {

void AdviseLargePages(void* p, std::size_t bytes) {
#ifdef __linux__
    constexpr quintptr Huge = 2 * 1024 * 1024;
    // The start is rounded up and the end down to 2 MiB: 3 to 9 MiB becomes 4 to 8 MiB, while 3 to
    // 5 MiB leaves nothing to advise.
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

Prefault::Prefault(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    m_thread = std::thread([this, p, bytes] {
        constexpr std::size_t Step = 32 * 1024 * 1024;
        constexpr quintptr Page = 4096;
        const quintptr from = (reinterpret_cast<quintptr>(p) + Page - 1) & ~(Page - 1);
        const quintptr to = (reinterpret_cast<quintptr>(p) + bytes) & ~(Page - 1);
        // The flag is read between steps, so the destructor waits for at most one step of 32 MiB.
        for (quintptr at = from; at < to && !m_stop.load(std::memory_order_relaxed); at += Step) {
            // Fails on systems without it, and then nothing more is tried.
            if (::madvise(reinterpret_cast<void*>(at), std::min<quintptr>(Step, to - at),
                          MADV_POPULATE_WRITE) != 0)
                break;
        }
    });
#else
    (void)p;
    (void)bytes;
#endif
}

Prefault::~Prefault() {
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace TextControl
