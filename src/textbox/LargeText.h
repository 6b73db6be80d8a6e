#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <thread>

namespace TextControl {

// Asks the system to back [p, p + bytes) with large pages: a large text is then filled with a
// few hundred page faults instead of tens of thousands. Only whole large pages inside the range
// are affected; small ranges are left alone.
void AdviseLargePages(void* p, std::size_t bytes);

// An empty string with room for `size` characters, advised as above.
QString ReservedText(qsizetype size);

// Has the system provide the memory of [p, p + bytes) on another thread, ahead of a writer
// that fills it from its start: the clearing of fresh pages then runs beside the writing
// instead of inside it. The contents are never touched. Stops, at the latest, when destroyed,
// which must happen before the memory is given back.
class Prefault {
public:
    Prefault(void* p, std::size_t bytes);
    ~Prefault();
    Prefault(const Prefault&) = delete;
    Prefault& operator=(const Prefault&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace TextControl
