#pragma once

// Standard streams and the key file of quillet-cipher, on plain descriptors so that every
// failure comes with the system's reason.

#include <cstddef>
#include <string>
#include <string_view>

namespace Runner {

// A standard descriptor that was closed when the program started is opened on /dev/null the
// other way round (stdin for writing, stdout and stderr for reading): a later open cannot take
// its number, and using it still fails with the system's "Bad file descriptor".
void guardStandardDescriptors();

// Reads `fd` to its end, or until `out` holds more than `limit` bytes; false with the system's
// reason in `reason`. The read buffer is wiped, as the bytes may be a key.
bool readAll(int fd, std::string& out, std::string& reason, std::size_t limit = std::size_t(-1));

// Writes all of `data`; false with the system's reason in `reason`.
bool writeAll(int fd, std::string_view data, std::string& reason);

constexpr std::size_t MaxKeyFileSize = std::size_t(1) << 20;

// Reads a key file: a regular file of at most MaxKeyFileSize bytes, whose one final line end
// is not part of the key. Opening never waits (a FIFO without a writer is refused at once).
// On failure `error` says why, with the system's reason.
bool readKeyFile(const char* path, std::string& key, std::string& error);

} // namespace Runner
