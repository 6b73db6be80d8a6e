#include "files/TextFile.h"

#include "files/ChunkedEncoder.h"
#include "platform/CheckValue.h"
#include "files/TextReader.h"
#include "platform/AnsiCodePage.h"
#include "platform/MemoryInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace TextFile {
namespace {

const QByteArray Utf8Mark("\xEF\xBB\xBF");

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The kinds of line ends in bytes given block by block. CR and LF are the same bytes in UTF-8
// and in Windows-1252, so the encoded bytes tell what is on disk.
class LineEndsOfBytes {
public:
    void add(QByteArrayView block) {
        if (block.isEmpty())
            return;
        const char* p = block.data();
        const qsizetype n = block.size();
        m_pairs += m_lastWasCr && p[0] == '\n';
        // Counted, not searched: a loop the compiler turns into vector steps.
        qsizetype cr = 0, lf = 0, pairs = 0;
        for (qsizetype i = 0; i < n; ++i) {
            cr += p[i] == '\r';
            lf += p[i] == '\n';
        }
        for (qsizetype i = 0; i + 1 < n; ++i)
            pairs += (p[i] == '\r') & (p[i + 1] == '\n');
        m_cr += cr;
        m_lf += lf;
        m_pairs += pairs;
        m_lastWasCr = p[n - 1] == '\r';
    }
    LineEnds kind() const {
        const bool crlf = m_pairs > 0, cr = m_cr > m_pairs, lf = m_lf > m_pairs;
        if (int(crlf) + int(cr) + int(lf) > 1)
            return LineEnds::Mixed;
        return lf ? LineEnds::Lf : cr ? LineEnds::Cr : LineEnds::CrLf;
    }

private:
    qint64 m_cr = 0, m_lf = 0, m_pairs = 0;
    bool m_lastWasCr = false;
};

// Reads the open regular file `fd` of `size` bytes into `r`, in blocks.
ReadResult readOpenFile(int fd, qint64 size, const ReadOptions& options, ReadResult r) {
    TextReader reader(qsizetype(size), options.blockSize);
    // Taken from each block while it is still in the cache.
    CheckValue check;
    for (bool again = true; again;) {
        again = false;
        check = CheckValue();
        qint64 done = 0;
        for (;;) {
            const ssize_t got = ::read(fd, reader.space(), size_t(reader.blockSize()));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                r.error = systemError(errno);
                return r;
            }
            done += got;
            check.add(QByteArrayView(reader.space(), got));
            if (!reader.take(got, got == 0)) {
                // Not UTF-8: read it again from the start, every byte a character.
                reader.restartAsWindows1252();
                if (::lseek(fd, 0, SEEK_SET) != 0) {
                    r.error = systemError(errno);
                    return r;
                }
                again = true;
                break;
            }
            if (got == 0)
                break;
            if (options.progress && !options.progress(done, std::max(done, size))) {
                r.cancelled = true;
                return r;
            }
            if (reader.length() > options.maxCharacters) // lone CRs made it too long
                break;
        }
    }
    std::optional<FileIdentity> identity = r.identity;
    if (identity)
        identity->check = check.value();
    r = reader.result();
    r.identity = identity;
    if (r.text.size() > options.maxCharacters) {
        r = ReadResult();
        r.error = u"It is too large to open"_s;
    }
    return r;
}

} // namespace

ReadResult Decode(const QByteArray& bytes) {
    ReadResult r;
    r.ok = true;
    QByteArrayView body = bytes;
    if (bytes.startsWith(Utf8Mark)) {
        r.encoding = Encoding::Utf8WithMark;
        body = body.sliced(Utf8Mark.size());
    }
    // A second mark after the first is a character of the text.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    r.text = utf8.decode(body);
    if (!utf8.hasError())
        return r;
    // Not UTF-8: every byte is a Windows-1252 character, so nothing is ever replaced.
    r.encoding = Encoding::Windows1252;
    r.text = Platform::CodesToText(std::string_view(bytes.constData(), size_t(bytes.size())));
    return r;
}

ReadResult Load(QByteArrayView bytes) {
    TextReader reader(bytes.size(), ReadOptions().blockSize);
    if (!reader.feed(bytes, true)) {
        // Not UTF-8: every byte is a character, so this pass cannot fail.
        reader.restartAsWindows1252();
        reader.feed(bytes, true);
    }
    return reader.result();
}

LineEnds DetectLineEnds(QStringView text) {
    bool crlf = false, lf = false, cr = false;
    const QChar* p = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == u'\n') {
            lf = true;
        } else if (p[i] == u'\r') {
            if (i + 1 < n && p[i + 1] == u'\n') {
                crlf = true;
                ++i;
            } else {
                cr = true;
            }
        }
    }
    const int kinds = int(crlf) + int(lf) + int(cr);
    if (kinds > 1)
        return LineEnds::Mixed;
    return lf ? LineEnds::Lf : cr ? LineEnds::Cr : LineEnds::CrLf;
}

QString ApplyLineRule(QStringView text) {
    QString out;
    out.reserve(text.size() + text.size() / 64 + 2);
    const QChar* p = text.data();
    const qsizetype n = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != u'\r' || (i + 1 < n && p[i + 1] == u'\n'))
            continue;
        out.append(p + runStart, i + 1 - runStart); // up to and with the lone CR
        out.append(u'\n');
        runStart = i + 1;
    }
    out.append(p + runStart, n - runStart);
    if (!out.isEmpty() && !out.endsWith(u'\n'))
        out.append(u"\r\n"_s);
    return out;
}

Encoded Encode(QStringView text, Encoding preferred) {
    Encoded e;
    const TextSource source = SourceOf(text);
    ChunkedEncoder encoder(source, preferred);
    if (!encoder.ok())
        return e;
    e.bytes.reserve(encoder.size());
    QByteArray chunk;
    while (encoder.next(chunk))
        e.bytes.append(chunk);
    e.ok = true;
    e.encoding = encoder.encoding();
    return e;
}

qint64 MemoryToLoad(qint64 bytes) {
    // Two bytes per character, at most one character per byte, and the line index.
    return 2 * bytes + bytes / 16;
}

ReadResult Read(const QString& path, qsizetype maxCharacters) {
    ReadOptions options;
    options.maxCharacters = maxCharacters;
    return Read(path, options);
}

ReadResult Read(const QString& path, const ReadOptions& options) {
    ReadResult r;
    // Non-blocking, so that opening a FIFO cannot hang; the type is checked on the open file.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.error = systemError(errno);
        return r;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = systemError(errno);
        return r;
    }
    if (S_ISDIR(st.st_mode)) {
        r.error = u"It is a folder, not a file"_s;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = u"It is not a regular file"_s;
        return r;
    }
    const qint64 size = st.st_size;
    // Each byte gives at most one character, and each lone CR one more.
    if (size > options.maxCharacters) {
        r.error = u"It is too large to open (%1 bytes; at most %2)"_s.arg(size).arg(
            options.maxCharacters);
        return r;
    }
    const std::optional<qint64> available =
        options.memoryAvailable ? options.memoryAvailable : Platform::MemoryAvailable();
    // Known now, before the first byte: a change made while reading makes the next Save ask.
    r.identity = FileIdentity::Of(st);
    if (available && MemoryToLoad(size) > *available) {
        const qint64 MiB = 1024 * 1024;
        r.error = u"It is too large for the memory available (%1 MB needed, %2 MB free)"_s
                      .arg((MemoryToLoad(size) + MiB - 1) / MiB)
                      .arg(*available / MiB);
        return r;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    try {
        return readOpenFile(fd, size, options, std::move(r));
    } catch (const std::bad_alloc&) { // the memory went elsewhere since it was asked
        ReadResult failed;
        failed.error = u"There is not enough memory to open it"_s;
        return failed;
    }
}

TextSource SourceOf(QStringView text) {
    return {text.size(),
            [text](QString& out, qsizetype pos, qsizetype n) { out.append(text.mid(pos, n)); }};
}

WriteResult Write(const QString& path, const TextSource& text, Encoding preferred,
                  const SafeWrite::Progress& progress) {
    WriteResult w;
    ChunkedEncoder encoder(text, preferred);
    if (!encoder.ok()) {
        w.error = u"The text holds a character that no encoding can store (a lone surrogate)"_s;
        return w;
    }
    w.encoding = encoder.encoding();
    LineEndsOfBytes lineEnds;
    const SafeWrite::Result r = SafeWrite::Write(
        path,
        [&](QByteArray& chunk) {
            if (!encoder.next(chunk))
                return false;
            lineEnds.add(chunk);
            return true;
        },
        encoder.size(), progress);
    w.lineEnds = lineEnds.kind();
    w.ok = r.ok;
    w.cancelled = r.cancelled;
    w.error = r.error;
    w.unconfirmed = r.unconfirmed;
    w.written = r.written;
    return w;
}

WriteResult Write(const QString& path, QStringView text, Encoding preferred) {
    return Write(path, SourceOf(text), preferred);
}

} // namespace TextFile
