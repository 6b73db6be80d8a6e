#include "files/TextFile.h"

#include "files/CharsetCodec.h"
#include "files/ChunkedEncoder.h"
#include "files/Iconv.h"
#include "files/TextReader.h"
#include "platform/AnsiCodePage.h"
#include "platform/CheckValue.h"
#include "platform/MemoryInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>
#include <QtEndian>

#include <cerrno>
#include <condition_variable>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace TextFile {
namespace {

const QByteArray Utf8Mark("\xEF\xBB\xBF");

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The kinds of line ends in bytes given block by block. CR and LF are the same bytes in every
// encoding that is not UTF-16 (none of them has them inside another character), and UTF-16 is
// counted by its code units, so the encoded bytes tell what is on disk.
class LineEndsOfBytes {
public:
    explicit LineEndsOfBytes(Encoding e) : m_utf16(IsUtf16(e)) {
        // A code unit as its two bytes read in the machine's order.
        const auto unit = [e](quint16 c) {
            return IsBigEndian(e) ? qToBigEndian(c) : qToLittleEndian(c);
        };
        m_cr16 = unit(13);
        m_lf16 = unit(10);
    }
    void add(QByteArrayView block) {
        if (!m_utf16) {
            count(reinterpret_cast<const quint8*>(block.data()), block.size(), quint8(13),
                  quint8(10));
            return;
        }
        // Every block holds whole code units: the mark, or whole characters.
        QVarLengthArray<quint16, 1> units(block.size() / 2);
        std::memcpy(units.data(), block.data(), size_t(units.size()) * 2);
        count(units.constData(), units.size(), m_cr16, m_lf16);
    }
    LineEnds kind() const {
        const bool crlf = m_pairs > 0, cr = m_cr > m_pairs, lf = m_lf > m_pairs;
        if (int(crlf) + int(cr) + int(lf) > 1)
            return LineEnds::Mixed;
        return lf ? LineEnds::Lf : cr ? LineEnds::Cr : LineEnds::CrLf;
    }

private:
    template <class Unit> void count(const Unit* p, qsizetype n, Unit crUnit, Unit lfUnit) {
        if (n == 0)
            return;
        m_pairs += m_lastWasCr && p[0] == lfUnit;
        // Counted, not searched: sixteen bytes at a time, each unit's CR beside the next one's LF.
        qsizetype cr = 0, lf = 0, pairs = 0;
        qsizetype i = 0;
#ifdef __SSE2__
        // Each lane counts its matches in a byte, 255 steps at most, then the bytes are summed.
        constexpr qsizetype Step = 16 / sizeof(Unit);
        const auto equal = [](__m128i a, Unit u) {
            if constexpr (sizeof(Unit) == 1)
                return _mm_cmpeq_epi8(a, _mm_set1_epi8(char(u)));
            else
                return _mm_cmpeq_epi16(a, _mm_set1_epi16(short(u)));
        };
        const __m128i zero = _mm_setzero_si128();
        const auto sum = [zero](__m128i counts) {
            const __m128i s = _mm_sad_epu8(counts, zero);
            return qsizetype(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
        };
        while (i + Step + 1 <= n) {
            __m128i crs = zero, lfs = zero, pairsHere = zero;
            for (int steps = 0; steps < 255 && i + Step + 1 <= n; ++steps, i += Step) {
                const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
                const __m128i crAt = equal(here, crUnit);
                crs = _mm_sub_epi8(crs, crAt);
                lfs = _mm_sub_epi8(lfs, equal(here, lfUnit));
                pairsHere = _mm_sub_epi8(pairsHere, _mm_and_si128(crAt, equal(after, lfUnit)));
            }
            // A unit of two bytes is counted in both.
            cr += sum(crs) / qsizetype(sizeof(Unit));
            lf += sum(lfs) / qsizetype(sizeof(Unit));
            pairs += sum(pairsHere) / qsizetype(sizeof(Unit));
        }
#endif
        for (qsizetype k = i; k < n; ++k) {
            cr += p[k] == crUnit;
            lf += p[k] == lfUnit;
        }
        for (qsizetype k = i; k + 1 < n; ++k)
            pairs += (p[k] == crUnit) & (p[k + 1] == lfUnit);
        m_cr += cr;
        m_lf += lf;
        m_pairs += pairs;
        m_lastWasCr = p[n - 1] == crUnit;
    }

    bool m_utf16;
    quint16 m_cr16 = 0, m_lf16 = 0;
    qint64 m_cr = 0, m_lf = 0, m_pairs = 0;
    bool m_lastWasCr = false;
};

QString notValid(Encoding e) {
    return u"It is not valid %1"_s.arg(LabelOf(e));
}

// The UTF-16 encoding that `bytes` begin with the mark of, if any. An odd number of bytes is
// no UTF-16, whatever it starts with.
std::optional<Encoding> utf16MarkOf(QByteArrayView bytes, qint64 size) {
    if (size % 2 != 0 || bytes.size() < 2)
        return std::nullopt;
    if (bytes.startsWith("\xFF\xFE"))
        return Encoding::Utf16LeWithMark;
    if (bytes.startsWith("\xFE\xFF"))
        return Encoding::Utf16BeWithMark;
    return std::nullopt;
}

// Whether the bytes are read whole and then converted, rather than block by block.
bool readWhole(Encoding e) {
    return e != Encoding::Utf8 && e != Encoding::Utf8WithMark && e != Encoding::Windows1252;
}

// The text of a UTF-16 file's bytes: every code unit as it is, so that the file is written back
// exactly (a lone surrogate too). A mark of the other byte order is a character of the text.
ReadResult decodeUtf16(QByteArrayView bytes, Encoding requested) {
    ReadResult r;
    if (bytes.size() % 2 != 0) {
        r.error = notValid(requested) + u": it has an odd number of bytes"_s;
        return r;
    }
    const bool big = IsBigEndian(requested);
    const QByteArrayView mark = big ? QByteArrayView("\xFE\xFF") : QByteArrayView("\xFF\xFE");
    r.encoding = big ? Encoding::Utf16Be : Encoding::Utf16Le;
    if (bytes.startsWith(mark)) {
        bytes = bytes.sliced(2);
        r.encoding = big ? Encoding::Utf16BeWithMark : Encoding::Utf16LeWithMark;
    }
    QString text(bytes.size() / 2, Qt::Uninitialized);
    if (big)
        qFromBigEndian<quint16>(bytes.data(), text.size(), text.data());
    else
        qFromLittleEndian<quint16>(bytes.data(), text.size(), text.data());
    r.text = std::move(text);
    r.ok = true;
    return r;
}

// The refusal of bytes that are no text in `e`, naming the first such byte.
QString noCharacterAt(Encoding e, qsizetype offset, uchar byte) {
    return notValid(e) + u": the byte at offset %1 (0x%2) is no character of it"_s.arg(offset).arg(
                             byte, 2, 16, QChar(u'0'));
}

// The text of bytes in an encoding that iconv converts, checked to come back as the same bytes:
// a file is never read in a way that its next save would change behind the user's back.
ReadResult decodeWithIconv(QByteArrayView bytes, Encoding e) {
    ReadResult r;
    const CharsetCodec codec(e);
    Iconv::Decoded d = codec.decode(bytes);
    if (!d.ok) {
        if (d.badOffset < 0) {
            r.error = u"This system cannot convert %1"_s.arg(LabelOf(e));
            return r;
        }
        r.error = noCharacterAt(e, d.badOffset, uchar(bytes[d.badOffset]));
        return r;
    }
    const std::optional<QByteArray> back = codec.encode(d.text);
    if (!back || *back != bytes) {
        qsizetype at = 0;
        if (back)
            while (at < back->size() && at < bytes.size() && (*back)[at] == bytes[at])
                ++at;
        r.error =
            notValid(e) + u": the bytes from offset %1 would not be saved back the same"_s.arg(at);
        return r;
    }
    r.text = std::move(d.text);
    r.encoding = e;
    r.ok = true;
    return r;
}

// The loaded text of a whole file's bytes in `e`, for the encodings not read block by block.
ReadResult loadWhole(QByteArrayView bytes, Encoding e) {
    ReadResult r = IsUtf16(e) ? decodeUtf16(bytes, e) : decodeWithIconv(bytes, e);
    if (!r.ok)
        return r;
    r.lineEnds = DetectLineEnds(r.text);
    r.text = ApplyLineRule(r.text);
    r.lines = TextControl::IndexLines(r.text);
    return r;
}

// Reads all `size` bytes of the open file `fd`, telling the progress after every block.
std::optional<QByteArray> readAllBytes(int fd, qint64 size, const ReadOptions& options,
                                       ReadResult& r) {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes.data() + done,
                                   size_t(std::min<qint64>(options.blockSize, size - done)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            r.error = systemError(errno);
            return std::nullopt;
        }
        if (got == 0)
            break; // shorter than it was: it is being changed, and the next Save will ask
        done += got;
        if (options.progress && !options.progress(done, size)) {
            r.cancelled = true;
            return std::nullopt;
        }
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

// Reads a file ahead of its decoding, on a thread of its own, into the reader's buffers in
// turn, and takes the check value of each block there while it is in that thread's cache; a
// buffer is read into again once its block has been decoded.
class ReadAhead {
public:
    struct Block {
        ssize_t got = 0; // as ::read gives it
        int error = 0;
    };

    ReadAhead(int fd, TextReader& reader)
        : m_fd(fd), m_reader(reader), m_buffers(reader.buffers()), m_got(size_t(m_buffers)),
          m_thread([this] { run(); }) {}
    ~ReadAhead() { stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block, once it has been read.
    Block next() {
        std::unique_lock lock(m_mutex);
        if (m_read == m_taken) {
            m_decoderWaits = true;
            m_readable.wait(lock, [&] { return m_read - m_taken >= Batch || m_ended; });
            m_decoderWaits = false;
        }
        return m_got[size_t(m_taken % m_buffers)];
    }
    // The block next() gave has been decoded: its buffer may be read into again.
    void release() {
        bool wake = false;
        {
            const std::lock_guard lock(m_mutex);
            ++m_taken;
            wake = m_readerWaits && free() >= Batch;
        }
        if (wake)
            m_writable.notify_one();
    }
    // The check value of the bytes read; the reading stops.
    quint64 value() {
        stop();
        return m_check.value();
    }

private:
    // Woken for a few blocks at a time: waking a thread costs about as much as reading a block.
    static constexpr qsizetype Batch = 4;

    qsizetype free() const { return m_buffers - (m_read - m_taken); }
    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_writable.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
    void run() {
        for (qsizetype k = 0;; ++k) {
            {
                std::unique_lock lock(m_mutex);
                if (!m_stop && free() == 0) {
                    m_readerWaits = true;
                    m_writable.wait(lock, [&] { return m_stop || free() >= Batch; });
                    m_readerWaits = false;
                }
                if (m_stop)
                    return;
            }
            char* to = m_reader.buffer(k);
            Block b;
            do {
                b.got = ::read(m_fd, to, size_t(m_reader.blockSize()));
            } while (b.got < 0 && errno == EINTR);
            b.error = b.got < 0 ? errno : 0;
            if (b.got > 0)
                m_check.add(QByteArrayView(to, b.got));
            bool wake = false;
            {
                const std::lock_guard lock(m_mutex);
                m_got[size_t(k % m_buffers)] = b;
                ++m_read;
                m_ended = b.got <= 0;
                wake = m_decoderWaits && (m_read - m_taken >= Batch || m_ended);
            }
            if (wake)
                m_readable.notify_one();
            if (b.got <= 0)
                return;
        }
    }

    const int m_fd;
    TextReader& m_reader;
    const qsizetype m_buffers;
    std::mutex m_mutex;
    std::condition_variable m_readable, m_writable;
    std::vector<Block> m_got;      // per buffer, what its last read gave
    qsizetype m_read = 0;          // blocks read
    qsizetype m_taken = 0;         // blocks decoded
    bool m_ended = false, m_stop = false, m_readerWaits = false, m_decoderWaits = false;
    CheckValue m_check;   // the thread's until it has ended
    std::thread m_thread; // last: starts once the rest exists
};

// True when the first block of `fd` is not UTF-8, judged by the reader's own decoding.
bool startsNotUtf8(int fd, qsizetype blockSize) {
    TextReader sniff(blockSize, blockSize, 1);
    ssize_t got;
    do {
        got = ::pread(fd, sniff.space(), size_t(blockSize), 0);
    } while (got < 0 && errno == EINTR);
    return got > 0 && !sniff.take(got, false);
}

// Reads the open regular file `fd` of `size` bytes into `r`, in blocks: as UTF-8 and, when it
// is not, again as Windows-1252, or in the one of those two that was asked for.
ReadResult readOpenFile(int fd, qint64 size, const ReadOptions& options, ReadResult r) {
    // A file of more than a few blocks is read, and its check value taken, on another thread
    // while the blocks before are decoded.
    const bool ahead = size > 2 * options.blockSize;
    constexpr int Buffers = 8;
    TextReader reader(qsizetype(size), options.blockSize, ahead ? Buffers : 1);
    // Most files that are not UTF-8 show it in their first block: told before the read-ahead
    // starts, they are read once, as Windows-1252, not begun as UTF-8 and read again.
    if (options.encoding == Encoding::Windows1252 ||
        (!options.encoding && ahead && startsNotUtf8(fd, options.blockSize)))
        reader.restartAsWindows1252();
    std::optional<ReadAhead> readAhead; // after the reader, whose buffers it fills: stops first
    CheckValue check;
    for (bool again = true; again;) {
        again = false;
        if (ahead)
            readAhead.emplace(fd, reader);
        else
            check = CheckValue();
        qint64 done = 0;
        for (;;) {
            ReadAhead::Block block;
            if (readAhead) {
                block = readAhead->next();
            } else {
                block.got = ::read(fd, reader.space(), size_t(reader.blockSize()));
                if (block.got < 0 && errno == EINTR)
                    continue;
                block.error = errno;
                if (block.got > 0) // taken from the block while it is still in the cache
                    check.add(QByteArrayView(reader.space(), block.got));
            }
            const ssize_t got = block.got;
            if (got < 0) {
                r.error = systemError(block.error);
                return r;
            }
            done += got;
            if (!reader.take(got, got == 0)) {
                if (options.encoding) {
                    r.error =
                        noCharacterAt(*options.encoding, reader.badOffset(), reader.badByte());
                    return r;
                }
                // Not UTF-8: read it again from the start, every byte a character.
                readAhead.reset();
                reader.restartAsWindows1252();
                if (::lseek(fd, 0, SEEK_SET) != 0) {
                    r.error = systemError(errno);
                    return r;
                }
                again = true;
                break;
            }
            if (readAhead)
                readAhead->release();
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
        identity->check = readAhead ? readAhead->value() : check.value();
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

ReadResult Load(QByteArrayView bytes, std::optional<Encoding> encoding) {
    if (!encoding)
        encoding = utf16MarkOf(bytes, bytes.size());
    if (encoding && readWhole(*encoding))
        return loadWhole(bytes, *encoding);
    TextReader reader(bytes.size(), ReadOptions().blockSize);
    if (encoding == Encoding::Windows1252)
        reader.restartAsWindows1252();
    if (!reader.feed(bytes, true)) {
        if (encoding) {
            ReadResult r;
            r.error = noCharacterAt(*encoding, reader.badOffset(), reader.badByte());
            return r;
        }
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

Encoded Encode(QStringView text, Encoding preferred, LineEndsChoice ends) {
    Encoded e;
    const TextSource source = SourceOf(text);
    ChunkedEncoder encoder(source, preferred, ends);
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

ReadResult Read(const FileName& path, qsizetype maxCharacters) {
    ReadOptions options;
    options.maxCharacters = maxCharacters;
    return Read(path, options);
}

ReadResult Read(const FileName& path, const ReadOptions& options) {
    ReadResult r;
    // Non-blocking, so that opening a FIFO cannot hang; the type is checked on the open file.
    const int fd = ::open(path.native(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

    std::optional<Encoding> encoding = options.encoding;
    if (!encoding) {
        char head[2];
        if (::pread(fd, head, sizeof head, 0) == qint64(sizeof head))
            encoding = utf16MarkOf(QByteArrayView(head, sizeof head), size);
    }
    try {
        if (encoding && readWhole(*encoding)) {
            const std::optional<FileIdentity> identity = r.identity;
            std::optional<QByteArray> bytes = readAllBytes(fd, size, options, r);
            if (!bytes)
                return r;
            r = loadWhole(*bytes, *encoding);
            r.identity = identity;
            if (r.identity)
                r.identity->check = CheckValue::of(*bytes);
            if (r.text.size() > options.maxCharacters) {
                r = ReadResult();
                r.error = u"It is too large to open"_s;
            }
            return r;
        }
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

WriteResult Write(const FileName& path, const TextSource& text, Encoding preferred,
                  LineEndsChoice ends, const SafeWrite::Progress& progress,
                  const ReadBackQuestion& ask, SafeWrite::OldFileHook* oldFile) {
    WriteResult w;
    std::optional<ChunkedEncoder> chosen(std::in_place, text, preferred, ends);
    if (chosen->ok() && chosen->readBackChange() && ask) {
        switch (ask(*chosen->readBackChange())) {
        case ReadBackChoice::Cancel:
            w.cancelled = true;
            return w;
        case ReadBackChoice::Utf8:
            chosen.emplace(text, Encoding::Utf8, ends);
            break;
        case ReadBackChoice::Anyway:
            break;
        }
    }
    ChunkedEncoder& encoder = *chosen;
    if (!encoder.ok()) {
        w.error = u"The text holds a character that no encoding can store (a lone surrogate)"_s;
        return w;
    }
    w.encoding = encoder.encoding();
    LineEndsOfBytes lineEnds(w.encoding);
    const SafeWrite::Result r = SafeWrite::Write(
        path,
        [&](QByteArray& chunk) {
            if (!encoder.next(chunk))
                return false;
            lineEnds.add(chunk);
            return true;
        },
        encoder.size(), progress, oldFile);
    w.lineEnds = lineEnds.kind();
    w.ok = r.ok;
    w.cancelled = r.cancelled;
    w.error = r.error;
    w.unconfirmed = r.unconfirmed;
    w.written = r.written;
    return w;
}

WriteResult Write(const FileName& path, QStringView text, Encoding preferred, LineEndsChoice ends) {
    return Write(path, SourceOf(text), preferred, ends);
}

} // namespace TextFile
