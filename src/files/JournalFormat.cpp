/*
 * Turns a document's state into a journal's bytes and back. EncodeBase measures the text, picks
 * its form, then streams header and text through a check value; it returns that value, which a
 * caller has to keep as the seed for whatever EncodeEdit and EncodeView append later. Decode walks
 * the same bytes with one forward cursor: it refuses everything when the base is wrong, but at the
 * first bad record it merely stops and keeps what came before. The layout is spelled out
 * separately in the two directions, so a field changed in one has to be changed in the other, at
 * the same place in the order.
 */
#include "files/JournalFormat.h"

#include "platform/CheckValue.h"
#include "textbox/TextBuffer.h"

#include <QFile>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace Journal {
namespace {

// Decode compares the whole first line with this, number included, so a changed number makes it
// refuse journals already on disk.
constexpr char Magic[] = "QUILLET-JOURNAL 2";
constexpr QByteArrayView EndOfBase = "end-of-base";
// Characters encoded per block handed to the sink.
constexpr qsizetype BlockChars = 512 * 1024;

struct LineEndsName {
    TextFile::LineEnds value;
    const char* name;
};
// Used in both directions, so the words are part of the disk format. A LineEnds value without a
// row here would be written with no line at all, and Decode refuses a header that lacks this one.
constexpr LineEndsName LineEndsNames[] = {{TextFile::LineEnds::CrLf, "crlf"},
                                          {TextFile::LineEnds::Lf, "lf"},
                                          {TextFile::LineEnds::Cr, "cr"},
                                          {TextFile::LineEnds::Mixed, "mixed"}};

struct LineEndsChoiceName {
    TextFile::LineEndsChoice value;
    const char* name;
};
// Unlike the line ends above, this line may be absent: Decode then leaves the Entry's default,
// AsRead, and reports nothing.
constexpr LineEndsChoiceName LineEndsChoiceNames[] = {
    {TextFile::LineEndsChoice::AsRead, "as-read"},
    {TextFile::LineEndsChoice::CrLf, "crlf"},
    {TextFile::LineEndsChoice::Lf, "lf"},
    {TextFile::LineEndsChoice::Cr, "cr"}};

// The top six bits tell the halves of a surrogate pair apart: high ones are D800 to DBFF, low ones
// DC00 to DFFF. For example 0xD83D & 0xFC00 is 0xD800, a high one.
bool isHigh(char16_t u) {
    return (u & 0xFC00) == 0xD800;
}
bool isLow(char16_t u) {
    return (u & 0xFC00) == 0xDC00;
}

// What UTF-8 makes of a text, or nothing when it holds a surrogate without its partner, which
// UTF-8 cannot hold. Pieces are handed over in order; a pair may be split between two.
class Utf8Length {
public:
    void add(QStringView piece) {
        for (const QChar c : piece) {
            const char16_t u = c.unicode();
            // A low half has to come right after a high one, and nothing else may: the text is
            // faulty exactly when these two disagree. The flag outlives the call, so a pair split
            // between two pieces still matches up.
            if (m_afterHigh != isLow(u))
                m_lone = true;
            m_afterHigh = isHigh(u);
            // Each half of a pair counts 2, which together make the 4 bytes UTF-8 needs for it.
            // "a" followed by D83D DE00 gives 1 + 2 + 2 = 5.
            m_bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : (isHigh(u) || isLow(u)) ? 2 : 3;
        }
    }
    // A high half still waiting for its partner when the text ends is a lone one too, so this is
    // to be asked only after the last piece.
    std::optional<qint64> bytes() const {
        if (m_lone || m_afterHigh)
            return std::nullopt;
        return m_bytes;
    }

private:
    qint64 m_bytes = 0;
    bool m_afterHigh = false;
    bool m_lone = false;
};

// Encodes a text in its form, UTF-8 or UTF-16LE, piece by piece, in blocks; a pair split
// between two pieces stays whole.
class TextEncoder {
public:
    TextEncoder(bool utf16, const Sink& sink) : m_utf16(utf16), m_sink(sink) {}
    // The sink gets a view of m_buffer, which the next block overwrites: it has to use or copy the
    // bytes before it returns. False means the sink refused a block, and nothing more is sent.
    bool add(QStringView chunk) {
        for (qsizetype at = 0; at < chunk.size(); at += BlockChars) {
            const QStringView part = chunk.mid(at, BlockChars);
            if (m_utf16) {
                m_buffer.resize(part.size() * 2);
                qToLittleEndian<char16_t>(part.utf16(), part.size(), m_buffer.data());
            } else {
                // requiredSpace is an upper bound, so the buffer is cut back to what was written.
                // The encoder keeps its state between calls: a high surrogate at the end of a part
                // is held back and comes out with the next one.
                m_buffer.resize(m_utf8.requiredSpace(part.size()));
                char* end = m_utf8.appendToBuffer(m_buffer.data(), part);
                m_buffer.truncate(end - m_buffer.data());
            }
            if (!m_sink(m_buffer))
                return false;
        }
        return true;
    }

private:
    bool m_utf16;
    // A reference, so the Sink has to outlive the encoder; a lambda passed straight to the
    // constructor of a named encoder would leave it dangling.
    const Sink& m_sink;
    QByteArray m_buffer;
    QStringEncoder m_utf8{QStringEncoder::Utf8};
};

QByteArray headerLine(const char* key, const QByteArray& value) {
    return QByteArray(key) + ' ' + value + '\n';
}

// Padded to a fixed width, as splitCheck and the end-of-base test accept exactly 16 digits: 0x1f
// becomes 000000000000001f.
QByteArray hex(quint64 v) {
    return QByteArray::number(v, 16).rightJustified(16, '0');
}

// A record's line and bytes with its check value appended to the line.
QByteArray record(const QByteArray& line, QByteArrayView payload, quint64 seed) {
    // The value covers the line without the space and digits appended to it, then the payload.
    // Decode has to feed the same parts in the same order, from the same seed.
    CheckValue check(seed);
    check.add(line);
    check.add(payload);
    QByteArray out = line + ' ' + hex(check.value()) + '\n';
    out += payload;
    return out;
}

// Reads a journal's bytes from the start.
struct Reader {
    QByteArrayView bytes;
    qsizetype at = 0;

    // The next line, without its LF; nothing at the end or where a line is cut short.
    std::optional<QByteArrayView> line() {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        const QByteArrayView l = bytes.sliced(at, end - at);
        at = end + 1;
        return l;
    }
    // The rest of the line after `key` and a space; nothing when the next line is another's.
    std::optional<QByteArrayView> field(QByteArrayView key) {
        // The cursor goes back when the line has another key, so an optional line can be tried for
        // and the next key still finds it. A present but empty value gives an empty view, which is
        // not the same as nothing: that is how an untitled document's path reads.
        const qsizetype start = at;
        const std::optional<QByteArrayView> l = line();
        if (l && l->startsWith(key)) {
            if (l->size() == key.size())
                return QByteArrayView();
            if ((*l)[key.size()] == ' ')
                return l->sliced(key.size() + 1);
        }
        at = start;
        return std::nullopt;
    }
    std::optional<QByteArrayView> take(qint64 n) {
        // Compared with what is left instead of adding n to the position, so that a huge length
        // from a damaged line cannot overflow.
        if (n < 0 || n > bytes.size() - at)
            return std::nullopt;
        const QByteArrayView b = bytes.sliced(at, n);
        at += n;
        return b;
    }
};

// Whole numbers in a line, each at least 0; nothing when there are others or not `count`.
std::optional<QList<qint64>> numbers(QByteArrayView text, qsizetype count) {
    // Two spaces in a row yield an empty word, which fails as a number or makes the count wrong,
    // so loose spacing is refused.
    const QList<QByteArray> words = text.toByteArray().split(' ');
    if (words.size() != count)
        return std::nullopt;
    QList<qint64> out;
    for (const QByteArray& w : words) {
        bool ok = false;
        const qint64 n = w.toLongLong(&ok);
        if (!ok || n < 0)
            return std::nullopt;
        out << n;
    }
    return out;
}

// Text of `units` code units in `bytes`, in the form named; nothing when they do not agree.
std::optional<QString> decodeText(QByteArrayView form, qint64 units, QByteArrayView bytes) {
    // Every code unit takes at least one byte (two in UTF-16): a larger count is refused before
    // anything is computed from it.
    if (units > bytes.size())
        return std::nullopt;
    // Code units are copied as they are, without a look at pairs, which is what lets a lone
    // surrogate survive.
    if (form == "utf-16le") {
        if (bytes.size() != units * 2 || bytes.size() % 2 != 0)
            return std::nullopt;
        QString s(units, Qt::Uninitialized);
        qFromLittleEndian<char16_t>(bytes.data(), units, s.data());
        return s;
    }
    if (form != "utf-8")
        return std::nullopt;
    // A mark at the start belongs to the text: it is kept, not taken as a byte order mark.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The length is compared in UTF-16 units, not bytes: a two-byte "é" counts 1, a four-byte
    // character outside the basic plane counts 2.
    QString s = utf8.decode(bytes);
    if (utf8.hasError() || s.size() != units)
        return std::nullopt;
    return s;
}

// Splits off the last word of a record's line, its check value.
std::optional<std::pair<QByteArrayView, quint64>> splitCheck(QByteArrayView line) {
    // Searches from the end because the line before the check value holds spaces itself.
    const qsizetype space = line.lastIndexOf(' ');
    if (space < 0 || line.size() - space - 1 != 16)
        return std::nullopt;
    bool ok = false;
    const quint64 v = line.sliced(space + 1).toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    return std::pair(line.first(space), v);
}

} // namespace

// The records can express only edits and views, so when this is false a new base is needed to
// store the difference.
bool Entry::sameDocument(const Entry& o) const {
    return filePath == o.filePath && fileTitle == o.fileTitle && encoding == o.encoding &&
           lineEnds == o.lineEnds && lineEndsChoice == o.lineEndsChoice && slot == o.slot &&
           diskIdentity == o.diskIdentity;
}

std::optional<BaseInfo> EncodeBase(const Entry& e, const Sink& sink) {
    // A first pass over the text: its form and byte length stand in the header, ahead of the text,
    // so they have to be known before anything is sent.
    Utf8Length length;
    for (QStringView piece : e.text)
        length.add(piece);
    const std::optional<qint64> utf8Bytes = length.bytes();
    const bool utf16 = !utf8Bytes;
    BaseInfo info;
    // UTF-16 takes two bytes a unit: "a" and a lone surrogate are 2 units and 4 bytes.
    info.textBytes = utf16 ? e.text.size() * 2 : *utf8Bytes;

    QByteArray header = QByteArray(Magic) + '\n';
    header += headerLine("path", e.filePath.bytes().toPercentEncoding());
    header += headerLine("title", e.fileTitle.toUtf8().toPercentEncoding());
    header += headerLine("encoding",
                         QByteArray(TextFile::InfoOf(e.encoding).key).toPercentEncoding());
    for (const LineEndsName& n : LineEndsNames)
        if (n.value == e.lineEnds)
            header += headerLine("line-ends", n.name);
    for (const LineEndsChoiceName& n : LineEndsChoiceNames)
        if (n.value == e.lineEndsChoice)
            header += headerLine("write-line-ends", n.name);
    header += headerLine("slot", QByteArray::number(e.slot));
    // The check value is the optional fifth word, in hex without padding, unlike those of the
    // records; the other four are decimal. Decode tells the two shapes apart by the number of
    // words.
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
    header += headerLine("base", (utf16 ? "utf-16le " : "utf-8 ") +
                                     QByteArray::number(e.text.size()) + ' ' +
                                     QByteArray::number(info.textBytes));
    CheckValue check;
    // Header and text go through this wrapper, so the value covers precisely the bytes the sink
    // was given up to here.
    const Sink checked = [&](QByteArrayView bytes) {
        check.add(bytes);
        return sink(bytes);
    };
    if (!checked(header))
        return std::nullopt;
    TextEncoder encoder(utf16, checked);
    for (QStringView piece : e.text)
        if (!encoder.add(piece))
            return std::nullopt;
    info.check = check.value();
    // Sent to `sink` directly, since the line cannot be covered by the value it states. From here
    // on that value is the seed, first for the view.
    if (!sink(EndOfBase.toByteArray() + ' ' + hex(info.check) + '\n') ||
        !sink(EncodeView(e.view, info.check)))
        return std::nullopt;
    return info;
}

// The form is chosen for each edit on its own, whatever the base uses: half a surrogate pair
// inserted alone goes out as UTF-16 into a UTF-8 journal. Replacing 2 units at 5 by "é" gives
// "edit 5 2 utf-8 1 2 <check>", LF and two bytes. No LF follows the payload; its length alone
// marks the end, so the text may hold line ends.
QByteArray EncodeEdit(const TextControl::TextEdit& edit, quint64 seed) {
    Utf8Length length;
    length.add(edit.inserted);
    const bool utf16 = !length.bytes();
    QByteArray payload;
    const Sink append = [&](QByteArrayView b) {
        payload += b;
        return true;
    };
    TextEncoder(utf16, append).add(edit.inserted);
    const QByteArray line = "edit " + QByteArray::number(edit.pos) + ' ' +
                            QByteArray::number(edit.removed) + (utf16 ? " utf-16le " : " utf-8 ") +
                            QByteArray::number(edit.inserted.size()) + ' ' +
                            QByteArray::number(payload.size());
    return record(line, payload, seed);
}

// All four numbers have to be 0 or more: Decode takes a negative one for damage and drops this
// record and whatever follows it.
QByteArray EncodeView(const View& v, quint64 seed) {
    const QByteArray line = "view " + QByteArray::number(v.selStart) + ' ' +
                            QByteArray::number(v.selLength) + ' ' + QByteArray::number(v.scrollX) +
                            ' ' + QByteArray::number(v.scrollY);
    return record(line, {}, seed);
}

QByteArray Encode(const Entry& entry) {
    QByteArray out;
    EncodeBase(entry, [&](QByteArrayView b) {
        out.append(b);
        return true;
    });
    return out;
}

// `error` is set only on failure and `readTo` only on success. A damaged record is not a failure:
// the entry then comes back as it stood before that record.
std::optional<Entry> Decode(QByteArrayView bytes, QString* error, qsizetype* readTo) {
    auto fail = [&](const QString& why) -> std::optional<Entry> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Reader r{bytes};
    const std::optional<QByteArrayView> magic = r.line();
    if (!magic || *magic != QByteArrayView(Magic))
        return fail(u"It is not a recovery journal"_s);
    // Each call reads on from where the last one stopped, so the order here has to be the order
    // EncodeBase writes. The write-line-ends line is the one of these that may be missing.
    const auto path = r.field("path"), title = r.field("title"), encoding = r.field("encoding"),
               lineEnds = r.field("line-ends"), lineEndsChoice = r.field("write-line-ends"),
               slot = r.field("slot");
    if (!path || !title || !encoding || !lineEnds || !slot)
        return fail(u"Its header is damaged"_s);
    const auto disk = r.field("disk");
    const auto base = r.field("base");
    if (!base)
        return fail(u"Its header is damaged"_s);

    // The header is interpreted before its check value is compared further down, so an unknown
    // name gets its own message. The values may still be damaged here; `e` is handed out only
    // after that comparison has passed.
    Entry e;
    e.filePath = FileName::fromBytes(QByteArray::fromPercentEncoding(path->toByteArray()));
    e.fileTitle = QString::fromUtf8(QByteArray::fromPercentEncoding(title->toByteArray()));
    const QByteArray encodingName = QByteArray::fromPercentEncoding(encoding->toByteArray());
    const std::optional<TextFile::Encoding> knownEncoding = TextFile::EncodingWithKey(encodingName);
    if (!knownEncoding)
        return fail(u"Its encoding \"%1\" is unknown"_s.arg(QString::fromUtf8(encodingName)));
    e.encoding = *knownEncoding;
    const auto knownEnds =
        std::find_if(std::begin(LineEndsNames), std::end(LineEndsNames),
                     [&](const LineEndsName& n) { return *lineEnds == QByteArrayView(n.name); });
    if (knownEnds == std::end(LineEndsNames))
        return fail(u"Its line ends are unknown"_s);
    e.lineEnds = knownEnds->value;
    if (lineEndsChoice) {
        const auto knownChoice = std::find_if(
            std::begin(LineEndsChoiceNames), std::end(LineEndsChoiceNames),
            [&](const LineEndsChoiceName& n) { return *lineEndsChoice == QByteArrayView(n.name); });
        if (knownChoice == std::end(LineEndsChoiceNames))
            return fail(u"Its line ends are unknown"_s);
        e.lineEndsChoice = knownChoice->value;
    }
    bool ok = false;
    // toShort also fails on a number too large for a slot, such as 40000.
    e.slot = slot->toByteArray().toShort(&ok);
    if (!ok)
        return fail(u"Its header is damaged"_s);
    if (disk) {
        if (*disk == "absent") {
            e.diskIdentity = FileIdentity::Absent();
        } else {
            const QList<QByteArray> f = disk->toByteArray().split(' ');
            // okCheck starts true because a line of four words has no check value to parse. The
            // others start false, so a wrong number of words fails the same test below.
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

    const qsizetype space = base->indexOf(' ');
    const QByteArrayView form = space < 0 ? *base : base->first(space);
    // For "utf-8 3 5" the form is "utf-8" and the lengths are 3 code units, then 5 bytes.
    const auto lengths = space < 0 ? std::nullopt : numbers(base->sliced(space + 1), 2);
    if (!lengths || (form != "utf-8" && form != "utf-16le"))
        return fail(u"Its header is damaged"_s);
    // Kept because the check value runs from the first byte through the header and the text, the
    // same stretch EncodeBase summed.
    const qsizetype headerEnd = r.at;
    const std::optional<QByteArrayView> textBytes = r.take((*lengths)[1]);
    const std::optional<QByteArrayView> end = r.field(EndOfBase);
    if (!textBytes || !end)
        return fail(u"It is cut short"_s);
    bool hexOk = false;
    const quint64 seed = end->toULongLong(&hexOk, 16);
    if (!hexOk || end->size() != 16 || CheckValue::of(bytes.first(headerEnd + textBytes->size())) != seed)
        return fail(u"Its text does not match its check value"_s);
    const std::optional<QString> baseText = decodeText(form, (*lengths)[0], *textBytes);
    if (!baseText)
        return fail(u"Its text is damaged"_s);

    // The edits, up to the first that a write cut off.
    TextControl::TextBuffer text;
    // Edits are replayed in the order written, as each position refers to the text the earlier
    // ones left.
    text.setText(*baseText);
    qsizetype whole = r.at; // the end of the last record read
    // `whole` moves on only when a record was taken in full, by `continue` or by reaching the end
    // of the body. Every `break` leaves it at the end of the last good record, even if the cursor
    // has already gone past the damaged line or its payload.
    for (; const std::optional<QByteArrayView> line = r.line(); whole = r.at) {
        const auto split = splitCheck(*line);
        if (!split)
            break;
        const auto [body, check] = *split;
        if (body.startsWith("view ")) {
            const auto v = numbers(body.sliced(5), 4);
            if (!v || CheckValue::of(body, seed) != check)
                break;
            // A later view replaces an earlier one. Scroll values too large for an int are capped:
            // 3000000000 becomes INT_MAX.
            e.view = {(*v)[0], (*v)[1], int(std::min<qint64>((*v)[2], INT_MAX)),
                      int(std::min<qint64>((*v)[3], INT_MAX))};
            continue;
        }
        if (!body.startsWith("edit "))
            break;
        const QList<QByteArray> f = body.sliced(5).toByteArray().split(' ');
        if (f.size() != 5)
            break;
        // The third word is the form, so it is left out and the other four are parsed as numbers:
        // position, removed, code units, bytes.
        const auto n = numbers(QByteArray(f[0] + ' ' + f[1] + ' ' + f[3] + ' ' + f[4]), 4);
        if (!n)
            break;
        const qint64 pos = (*n)[0], removed = (*n)[1], units = (*n)[2];
        // The payload has to be taken before the record can be checked, since the check value
        // covers it as well.
        const std::optional<QByteArrayView> payload = r.take((*n)[3]);
        if (!payload)
            break;
        CheckValue c(seed);
        c.add(body);
        c.add(*payload);
        // The position is tested first, so the subtraction cannot go below zero. In a text of 10,
        // position 8 with 3 removed is refused, as only 2 are left, even if the check value
        // matches.
        if (c.value() != check || pos > text.length() || removed > text.length() - pos)
            break;
        const std::optional<QString> inserted = decodeText(f[2], units, *payload);
        if (!inserted)
            break;
        text.replace(pos, removed, *inserted);
    }
    // Records appended behind a damaged one would never be read, since the loop stops there; this
    // offset is where the usable journal ends.
    if (readTo)
        *readTo = whole;
    e.text = text.snapshot();
    return e;
}

} // namespace Journal
