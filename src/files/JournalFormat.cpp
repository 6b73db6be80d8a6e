#include "files/JournalFormat.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace Journal {
namespace {

constexpr char Magic[] = "QUILLET-JOURNAL 1";
constexpr char EndLine[] = "\nQUILLET-JOURNAL-END\n";
// Characters encoded per block handed to the sink.
constexpr qsizetype BlockChars = 512 * 1024;

struct Name {
    TextFile::Encoding value;
    const char* name;
};
constexpr Name EncodingNames[] = {{TextFile::Encoding::Utf8, "utf-8"},
                                  {TextFile::Encoding::Utf8WithMark, "utf-8-bom"},
                                  {TextFile::Encoding::Windows1252, "windows-1252"}};
struct LineEndsName {
    TextFile::LineEnds value;
    const char* name;
};
constexpr LineEndsName LineEndsNames[] = {{TextFile::LineEnds::CrLf, "crlf"},
                                          {TextFile::LineEnds::Lf, "lf"},
                                          {TextFile::LineEnds::Cr, "cr"},
                                          {TextFile::LineEnds::Mixed, "mixed"}};

bool isLow(char16_t u) {
    return (u & 0xFC00) == 0xDC00;
}

// UTF-8 cannot hold a surrogate without its partner.
bool hasLoneSurrogate(const Platform::TextSnapshot& text) {
    bool afterHigh = false;
    for (QStringView chunk : text) {
        const char16_t* p = chunk.utf16();
        for (qsizetype i = 0, n = chunk.size(); i < n; ++i) {
            const char16_t u = p[i];
            if ((u & 0xF800) != 0xD800) {
                if (afterHigh)
                    return true;
                continue;
            }
            if (isLow(u)) {
                if (!afterHigh)
                    return true;
                afterHigh = false;
            } else {
                if (afterHigh)
                    return true;
                afterHigh = true;
            }
        }
    }
    return afterHigh;
}

QByteArray headerLine(const char* key, const QByteArray& value) {
    return QByteArray(key) + ' ' + value + '\n';
}

} // namespace

bool Encode(const Entry& e, const Sink& sink) {
    const bool utf16 = hasLoneSurrogate(e.text);
    QByteArray header = QByteArray(Magic) + '\n';
    header += headerLine("path", e.filePath.toUtf8().toPercentEncoding());
    header += headerLine("title", e.fileTitle.toUtf8().toPercentEncoding());
    for (const Name& n : EncodingNames)
        if (n.value == e.encoding)
            header += headerLine("encoding", n.name);
    for (const LineEndsName& n : LineEndsNames)
        if (n.value == e.lineEnds)
            header += headerLine("line-ends", n.name);
    header += headerLine("slot", QByteArray::number(e.slot));
    if (const auto& d = e.diskIdentity) {
        header += headerLine("disk", d->absent ? QByteArray("absent")
                                               : QByteArray::number(quint64(d->device)) + ' ' +
                                                     QByteArray::number(quint64(d->inode)) + ' ' +
                                                     QByteArray::number(d->size) + ' ' +
                                                     QByteArray::number(d->mtimeNs) +
                                                     (d->check ? ' ' + QByteArray::number(
                                                                           *d->check, 16)
                                                               : QByteArray()));
    }
    header +=
        headerLine("text", (utf16 ? "utf-16le " : "utf-8 ") + QByteArray::number(e.text.size()));
    if (!sink(header))
        return false;

    QByteArray buffer;
    QStringEncoder utf8(QStringEncoder::Utf8); // keeps a pair split between pieces together
    for (QStringView chunk : e.text) {
        for (qsizetype at = 0; at < chunk.size(); at += BlockChars) {
            const QStringView part = chunk.mid(at, BlockChars);
            if (utf16) {
                if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
                    if (!sink(QByteArrayView(reinterpret_cast<const char*>(part.utf16()),
                                             part.size() * 2)))
                        return false;
                    continue;
                }
                buffer.resize(part.size() * 2);
                qToLittleEndian<char16_t>(part.utf16(), part.size(), buffer.data());
            } else {
                buffer.resize(utf8.requiredSpace(part.size()));
                char* end = utf8.appendToBuffer(buffer.data(), part);
                buffer.truncate(end - buffer.data());
            }
            if (!sink(buffer))
                return false;
        }
    }
    return sink(QByteArrayView(EndLine, qsizetype(std::strlen(EndLine))));
}

QByteArray Encode(const Entry& entry) {
    QByteArray out;
    Encode(entry, [&](QByteArrayView b) {
        out.append(b);
        return true;
    });
    return out;
}

std::optional<Entry> Decode(QByteArrayView bytes, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<Entry> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    qsizetype at = 0;
    // The next header line, whose first word must be `key`; gives the rest of the line.
    auto line = [&](const char* key, QByteArrayView* value) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return false;
        const QByteArrayView l = bytes.sliced(at, end - at);
        at = end + 1;
        const QByteArrayView prefix(key);
        if (!l.startsWith(prefix))
            return false;
        if (l.size() == prefix.size()) {
            *value = QByteArrayView();
            return true;
        }
        if (l[prefix.size()] != ' ')
            return false;
        *value = l.sliced(prefix.size() + 1);
        return true;
    };
    QByteArrayView magic, path, title, encoding, lineEnds, slot, disk, text;
    if (!line(Magic, &magic) || !magic.isEmpty())
        return fail(u"It is not a recovery journal"_s);
    if (!line("path", &path) || !line("title", &title) || !line("encoding", &encoding) ||
        !line("line-ends", &lineEnds) || !line("slot", &slot))
        return fail(u"Its header is damaged"_s);
    const qsizetype beforeDisk = at;
    const bool hasDisk = line("disk", &disk);
    if (!hasDisk)
        at = beforeDisk; // written before the line existed, or nothing remembered
    if (!line("text", &text))
        return fail(u"Its header is damaged"_s);

    Entry e;
    e.filePath = QString::fromUtf8(QByteArray::fromPercentEncoding(path.toByteArray()));
    e.fileTitle = QString::fromUtf8(QByteArray::fromPercentEncoding(title.toByteArray()));
    bool known = false;
    for (const Name& n : EncodingNames)
        if (encoding == QByteArrayView(n.name))
            e.encoding = n.value, known = true;
    if (!known)
        return fail(u"Its encoding is unknown"_s);
    known = false;
    for (const LineEndsName& n : LineEndsNames)
        if (lineEnds == QByteArrayView(n.name))
            e.lineEnds = n.value, known = true;
    if (!known)
        return fail(u"Its line ends are unknown"_s);
    bool ok = false;
    e.slot = slot.toByteArray().toShort(&ok);
    if (!ok)
        return fail(u"Its header is damaged"_s);

    if (hasDisk) {
        if (disk == "absent") {
            e.diskIdentity = FileIdentity::Absent();
        } else {
            const QList<QByteArray> f = disk.toByteArray().split(' ');
            bool okDev = false, okIno = false, okSize = false, okTime = false, okCheck = true;
            if (f.size() == 4 || f.size() == 5) {
                FileIdentity id;
                id.device = dev_t(f[0].toULongLong(&okDev));
                id.inode = ino_t(f[1].toULongLong(&okIno));
                id.size = f[2].toLongLong(&okSize);
                id.mtimeNs = f[3].toLongLong(&okTime);
                if (f.size() == 5)
                    id.check = f[4].toULongLong(&okCheck, 16);
                e.diskIdentity = id;
            }
            if (!(okDev && okIno && okSize && okTime && okCheck))
                return fail(u"Its header is damaged"_s);
        }
    }

    const qsizetype space = text.indexOf(' ');
    const QByteArrayView form = space < 0 ? text : text.first(space);
    const qsizetype length = space < 0 ? -1 : text.sliced(space + 1).toByteArray().toLongLong(&ok);
    if (!ok || length < 0 || (form != "utf-8" && form != "utf-16le"))
        return fail(u"Its header is damaged"_s);

    const QByteArrayView endLine(EndLine, qsizetype(std::strlen(EndLine)));
    if (!bytes.sliced(at).endsWith(endLine) || bytes.size() - at < endLine.size())
        return fail(u"It is cut short"_s);
    const QByteArrayView body = bytes.sliced(at, bytes.size() - at - endLine.size());
    QString decoded;
    if (form == "utf-16le") {
        if (body.size() != length * 2)
            return fail(u"It is cut short"_s);
        decoded.resize(length);
        qFromLittleEndian<char16_t>(body.data(), length, decoded.data());
    } else {
        // A mark at the start belongs to the text: it is kept, not taken as a byte order mark.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        decoded = utf8.decode(body);
        if (utf8.hasError() || decoded.size() != length)
            return fail(u"Its text is damaged"_s);
    }
    e.text = decoded;
    return e;
}

} // namespace Journal
