#pragma once

#include <QtGlobal>

#include <optional>

namespace Platform {

// The memory that can be taken without swapping, in bytes (MemAvailable of /proc/meminfo);
// nothing where the system does not tell it.
std::optional<qint64> MemoryAvailable();

} // namespace Platform
