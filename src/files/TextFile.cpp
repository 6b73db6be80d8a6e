#include "files/TextFile.h"

#include "files/ChunkedEncoder.h"
#include "platform/AnsiCodePage.h"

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

} // namespace

ReadResult Decode(const QByteArray& bytes) {
    ReadResult r;
    r.ok = true;
    QByteArrayView body = bytes;
    if (bytes.startsWith(Utf8Mark)) {
        r.encoding = Encoding::Utf8WithMark;
        body = body.sliced(Utf8Mark.size());
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    r.text = utf8.decode(body);
    if (!utf8.hasError())
        return r;
    // Not UTF-8: every byte is a Windows-1252 character, so nothing is ever replaced.
    r.encoding = Encoding::Windows1252;
    r.text = Platform::CodesToText(std::string_view(bytes.constData(), size_t(bytes.size())));
    return r;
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
    if (!out.isEmpty() && !out.endsWith(u"\r\n"_s))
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

ReadResult Read(const QString& path, qsizetype maxCharacters) {
    ReadResult r;
    // Non-blocking, so that opening a FIFO cannot hang; the type is checked on the open file.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.error = systemError(errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = systemError(errno);
        ::close(fd);
        return r;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        r.error = u"It is a folder, not a file"_s;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        r.error = u"It is not a regular file"_s;
        return r;
    }
    // Each byte gives at most one character, and each lone CR one more.
    if (st.st_size > maxCharacters) {
        ::close(fd);
        r.error =
            u"It is too large to open (%1 bytes; at most %2)"_s.arg(st.st_size).arg(maxCharacters);
        return r;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        r.error = file.errorString();
        ::close(fd);
        return r;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        r.error = file.errorString();
        return r;
    }
    r = Decode(bytes);
    r.lineEnds = DetectLineEnds(r.text);
    r.text = ApplyLineRule(r.text);
    if (r.text.size() > maxCharacters) {
        r.ok = false;
        r.text.clear();
        r.error = u"It is too large to open"_s;
    }
    return r;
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
    const SafeWrite::Result r = SafeWrite::Write(
        path, [&encoder](QByteArray& chunk) { return encoder.next(chunk); }, encoder.size(),
        progress);
    w.ok = r.ok;
    w.cancelled = r.cancelled;
    w.error = r.error;
    w.written = r.written;
    return w;
}

WriteResult Write(const QString& path, QStringView text, Encoding preferred) {
    return Write(path, SourceOf(text), preferred);
}

} // namespace TextFile
