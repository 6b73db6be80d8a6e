#include "files/ChunkedEncoder.h"

#include "files/Iconv.h"
#include "platform/AnsiCodePage.h"

#include <QStringEncoder>
#include <QtEndian>

#include <cstring>

using namespace Qt::StringLiterals;

namespace TextFile {
namespace {

// Characters per block: small enough to stay out of the way of memory, large enough that the
// per-block cost does not show.
constexpr qsizetype BlockCharacters = 64 * 1024;

// The UTF-8 length of `text`, or -1 when it holds a lone surrogate. A pair split at the end is
// counted whole; the caller never splits one.
qint64 utf8Length(QStringView text) {
    qint64 n = 0;
    const char16_t* p = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // Most text is ASCII: four characters at a time while it is.
        while (i + 4 <= size) {
            quint64 word;
            std::memcpy(&word, p + i, sizeof word);
            if (word & 0xFF80FF80FF80FF80ull)
                break;
            n += 4;
            i += 4;
        }
        if (i >= size)
            break;
        const char16_t c = p[i];
        if (c < 0x80) {
            n += 1;
        } else if (c < 0x800) {
            n += 2;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= size || !QChar::isLowSurrogate(p[i + 1]))
                return -1;
            n += 4;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return -1;
        } else {
            n += 3;
        }
    }
    return n;
}

// Where the last character of `text` starts, with the marks after it (of the Basic Multilingual
// Plane: those of the tables that compose).
qsizetype lastCharacterStart(QStringView text) {
    qsizetype i = text.size() - 1;
    while (i > 0 && text[i].isMark())
        --i;
    if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
        --i;
    return i;
}

QByteArray markOf(Encoding e) {
    switch (e) {
    case Encoding::Utf8WithMark:
        return QByteArray("\xEF\xBB\xBF");
    case Encoding::Utf16LeWithMark:
        return QByteArray("\xFF\xFE");
    case Encoding::Utf16BeWithMark:
        return QByteArray("\xFE\xFF");
    default:
        return {};
    }
}

QString breakOf(LineEndsChoice ends) {
    switch (ends) {
    case LineEndsChoice::AsRead:
        return {};
    case LineEndsChoice::CrLf:
        return u"\r\n"_s;
    case LineEndsChoice::Lf:
        return u"\n"_s;
    case LineEndsChoice::Cr:
        return u"\r"_s;
    }
    return {};
}

} // namespace

ChunkedEncoder::ChunkedEncoder(const TextSource& source, Encoding preferred, LineEndsChoice ends)
    : m_source(source), m_encoding(preferred), m_break(breakOf(ends)) {
    // A text that already ends with a line break gets none. As read, that is CR LF or the LF of
    // a file with LF line ends; with a chosen kind, any break, since each becomes that kind.
    QString last;
    if (source.length >= 1)
        source.appendTo(last, source.length - 1, 1);
    const bool endsWithBreak =
        m_break.isEmpty() ? last == u"\n"_s : (last == u"\n"_s || last == u"\r"_s);
    if (!endsWithBreak)
        m_tail = m_break.isEmpty() ? u"\r\n"_s : m_break;

    // One pass to learn the encoding, the size and whether the text reads back, so that nothing
    // is written before it is known that the whole text can be.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (*InfoOf(m_encoding).iconv != 0)
            m_codec.emplace(m_encoding);
        else
            m_codec.reset();
        m_change.reset();
        qint64 size = markOf(m_encoding).size() + measure(m_tail);
        bool fits = true;
        for (qsizetype start = m_pos; fits && nextCharacters(); start = m_pos) {
            if (!m_codec) {
                const qint64 n = measure(m_block);
                fits = n >= 0;
                size += n;
                continue;
            }
            const std::optional<QByteArray> bytes = m_codec->encode(m_block);
            fits = bytes.has_value();
            if (!fits)
                break;
            size += bytes->size();
            if (!m_change)
                checkReadBack(start, *bytes);
        }
        m_pos = 0;
        if (fits) {
            m_ok = true;
            m_size = size;
            return;
        }
        if (m_encoding == Encoding::Utf8 || m_encoding == Encoding::Utf8WithMark)
            return;                  // no encoding can write a lone surrogate without a substitute
        m_encoding = Encoding::Utf8; // the caller tells the user
    }
}

qint64 ChunkedEncoder::measure(QStringView text) const {
    switch (m_encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8WithMark:
        return utf8Length(text);
    case Encoding::Windows1252:
        return Platform::TextToCodes(text) ? text.size() : -1;
    default:
        break;
    }
    // UTF-16 holds every code unit, lone surrogates too: a file read so is written back so.
    if (IsUtf16(m_encoding))
        return 2 * qint64(text.size());
    const std::optional<QByteArray> bytes = m_codec->encode(text);
    return bytes ? bytes->size() : -1;
}

void ChunkedEncoder::checkReadBack(qsizetype start, const QByteArray& bytes) {
    const Iconv::Decoded back = m_codec->decode(bytes);
    if (back.ok && back.text == m_block)
        return;
    // Looked for in the characters as the document holds them, so that the position is the
    // document's; line breaks read back as they are, whatever Save makes of them.
    QString characters;
    m_source.appendTo(characters, start, m_pos - start);
    m_change = m_codec->firstChange(characters);
    if (m_change)
        m_change->position += start;
}

bool ChunkedEncoder::encode(QStringView text, QByteArray& out) const {
    if (text.isEmpty())
        return true; // an empty piece may have no characters to point at at all
    if (m_encoding == Encoding::Windows1252) {
        const auto codes = Platform::TextToCodes(text);
        if (!codes)
            return false;
        out.append(codes->data(), qsizetype(codes->size()));
    } else if (m_encoding == Encoding::Utf8 || m_encoding == Encoding::Utf8WithMark) {
        QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        const qsizetype start = out.size();
        out.resize(start + utf8.requiredSpace(text.size()));
        char* end = utf8.appendToBuffer(out.data() + start, text);
        out.truncate(end - out.constData());
    } else if (IsUtf16(m_encoding)) {
        const qsizetype start = out.size();
        out.resize(start + 2 * text.size());
        if (IsBigEndian(m_encoding))
            qToBigEndian<quint16>(text.utf16(), text.size(), out.data() + start);
        else
            qToLittleEndian<quint16>(text.utf16(), text.size(), out.data() + start);
    } else {
        const std::optional<QByteArray> bytes = m_codec->encode(text);
        if (!bytes)
            return false;
        out.append(*bytes);
    }
    return true;
}

bool ChunkedEncoder::nextCharacters() {
    if (m_pos >= m_source.length)
        return false;
    m_block.clear();
    m_source.appendTo(m_block, m_pos, std::min(BlockCharacters, m_source.length - m_pos));
    if (m_block.isEmpty())
        return false; // a source shorter than it said: end rather than loop
    const bool more = m_pos + m_block.size() < m_source.length;
    if (more && m_block.size() > 1 && m_block.back().isHighSurrogate())
        m_block.chop(1); // the pair goes whole into the next block
    if (more && !m_break.isEmpty() && m_block.size() > 1 && m_block.back() == u'\r')
        m_block.chop(1); // whether it pairs with an LF is told by the next block
    // Its marks may follow in the next block: a character goes whole with them.
    if (const qsizetype last = lastCharacterStart(m_block); more && m_codec && last > 0)
        m_block.truncate(last);
    m_pos += m_block.size();
    // A block of a file with LF line ends seldom holds a CR: then there is nothing to rewrite.
    const bool asTheyAre = m_break.isEmpty() || (m_break == u"\n"_s && !m_block.contains(u'\r'));
    if (!asTheyAre) {
        m_block.replace(u"\r\n"_s, u"\n"_s);
        m_block.replace(u'\r', u'\n');
        if (m_break != u"\n"_s)
            m_block.replace(u"\n"_s, m_break);
    }
    return true;
}

bool ChunkedEncoder::next(QByteArray& chunk) {
    if (!m_ok)
        return false;
    chunk.clear();
    if (!m_headGiven) {
        m_headGiven = true;
        chunk = markOf(m_encoding);
    }
    if (nextCharacters()) {
        if (!encode(m_block, chunk)) {
            m_ok = false; // the text changed since it was measured: give fewer bytes
            return false;
        }
        return true;
    }
    if (!m_tailGiven) {
        m_tailGiven = true;
        encode(m_tail, chunk);
    }
    return !chunk.isEmpty();
}

} // namespace TextFile
