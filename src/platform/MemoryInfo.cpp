/*
 * Scans the kernel's memory report line by line until the one wanted field matches.
 */
#include "platform/MemoryInfo.h"

#include <cstdio>
#include <cstring>

namespace Platform {

std::optional<qint64> MemoryAvailable() {
    std::FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f)
        return std::nullopt;
    std::optional<qint64> result;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        long long kb = 0;
        if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
            // The kernel's kB is 1024 bytes, so 2000 becomes 2048000.
            result = qint64(kb) * 1024;
            break;
        }
    }
    std::fclose(f);
    return result;
}

} // namespace Platform
