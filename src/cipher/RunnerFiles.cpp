/*
 * Reads and writes whole streams by plain system calls, and loads a key from a file under strict
 * limits. readAll and writeAll carry on after interruptions and partial transfers, and report
 * other errors as text. readKeyFile checks the opened file's kind and size, reads it through
 * readAll, then checks the size again. guardStandardDescriptors belongs before any other opening
 * of files, since it reserves the numbers 0 to 2.
 */
#include "cipher/RunnerFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Runner {

void guardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means that the descriptor is closed.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Opened the wrong way round on purpose: reading a missing input or writing to a missing
        // output then fails with an error, instead of appearing to work.
        const int placeholder = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (placeholder >= 0 && placeholder != fd) {
            ::dup2(placeholder, fd);
            ::close(placeholder);
        }
    }
}

// Going over the limit is not an error here: reading stops with true and up to one buffer too much
// in `out`. A caller that sets a limit must compare the size itself.
bool readAll(int fd, std::string& out, std::string& reason, std::size_t limit) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, size_t(n));
            // The buffer may have held part of a key, so it is blanked after each copy.
            std::memset(buf, 0, size_t(n));
            if (out.size() > limit)
                return true;
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
    }
}

bool writeAll(int fd, std::string_view data, std::string& reason) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n >= 0) {
            // A write may take only part of the data; the loop goes on with what is left.
            data.remove_prefix(size_t(n));
        } else if (errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
    }
    return true;
}

namespace {

// Used only once directories and regular files have been ruled out.
const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

} // namespace

bool readKeyFile(const char* path, std::string& key, std::string& error) {
    // Each refusal after this point also blanks and empties `key`, so a caller never gets part of
    // one.
    const auto refuse = [&](const std::string& reason) {
        error = std::string("cannot read key file \"") + path + "\": " + reason;
        std::fill(key.begin(), key.end(), '\0');
        key.clear();
        return false;
    };
    // Non-blocking, so that a FIFO or a device cannot hold the program before it is refused.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(std::strerror(errno));
    // Closes the file on each return below. It is set up only after the open has succeeded.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        return refuse(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return refuse(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode))
        return refuse(std::string("it is ") + kindOf(st.st_mode) + ", not a regular file");
    const std::string tooLarge = "it is larger than 1 MiB, too large for a key";
    if (st.st_size > off_t(MaxKeyFileSize))
        return refuse(tooLarge);
    key.reserve(size_t(st.st_size) + 1); // no copies of the key left behind by growing
    std::string reason;
    if (!readAll(fd, key, reason, MaxKeyFileSize))
        return refuse(reason);
    if (key.size() > MaxKeyFileSize) // it grew while being read
        return refuse(tooLarge);
    // The order matters for "\r\n", where the "\r" is last only once the "\n" is gone. Only one
    // line end goes: "k\n\n" keeps a "\n". A file with nothing but a line end gives an empty key
    // and still returns true.
    if (!key.empty() && key.back() == '\n')
        key.pop_back();
    if (!key.empty() && key.back() == '\r')
        key.pop_back();
    return true;
}

} // namespace Runner
