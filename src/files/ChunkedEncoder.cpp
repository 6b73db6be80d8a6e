#include "files/ChunkedEncoder.h"

#include "platform/AnsiCodePage.h"

#include <QStringEncoder>

#include <cstring>

using namespace Qt::StringLiterals;

namespace TextFile {
namespace {

// Characters per block: small enough to stay out of the way of memory, large enough that the
// per-block cost does not show.
constexpr qsizetype BlockCharacters = 64 * 1024;

const QByteArray Utf8Mark("\xEF\xBB\xBF");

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

} // namespace

ChunkedEncoder::ChunkedEncoder(const TextSource& source, Encoding preferred)
    : m_source(source), m_encoding(preferred) {
    // A text that ends with a line end, CR LF or the LF of a file with LF line ends, gets none.
    QString tail;
    if (source.length >= 1)
        source.appendTo(tail, source.length - 1, 1);
    m_needsBreak = tail != u"\n"_s;

    // One pass to learn the encoding and the size, so that nothing is written before it is
    // known that the whole text can be.
    if (m_encoding == Encoding::Windows1252) {
        bool fits = true;
        while (fits && nextCharacters())
            fits = Platform::TextToCodes(m_block).has_value();
        m_pos = 0;
        if (fits) {
            m_ok = true;
            m_size = source.length + (m_needsBreak ? 2 : 0);
            return;
        }
        m_encoding = Encoding::Utf8; // the caller tells the user
    }
    qint64 size = m_encoding == Encoding::Utf8WithMark ? Utf8Mark.size() : 0;
    while (nextCharacters()) {
        const qint64 n = utf8Length(m_block);
        if (n < 0) {
            m_pos = 0;
            return; // no encoding can write a lone surrogate without a substitute
        }
        size += n;
    }
    m_pos = 0;
    m_ok = true;
    m_size = size + (m_needsBreak ? 2 : 0);
}

bool ChunkedEncoder::nextCharacters() {
    if (m_pos >= m_source.length)
        return false;
    m_block.clear();
    m_source.appendTo(m_block, m_pos, std::min(BlockCharacters, m_source.length - m_pos));
    if (m_block.isEmpty())
        return false; // a source shorter than it said: end rather than loop
    if (m_pos + m_block.size() < m_source.length && m_block.back().isHighSurrogate() &&
        m_block.size() > 1)
        m_block.chop(1); // the pair goes whole into the next block
    m_pos += m_block.size();
    return true;
}

bool ChunkedEncoder::next(QByteArray& chunk) {
    if (!m_ok)
        return false;
    chunk.clear();
    if (!m_markGiven) {
        m_markGiven = true;
        if (m_encoding == Encoding::Utf8WithMark)
            chunk = Utf8Mark;
    }
    if (nextCharacters()) {
        if (m_encoding == Encoding::Windows1252) {
            const auto codes = Platform::TextToCodes(m_block);
            if (!codes) {
                m_ok = false; // the text changed since it was measured: give fewer bytes
                return false;
            }
            chunk.append(codes->data(), qsizetype(codes->size()));
        } else {
            QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
            const qsizetype start = chunk.size();
            chunk.resize(start + utf8.requiredSpace(m_block.size()));
            char* end = utf8.appendToBuffer(chunk.data() + start, m_block);
            chunk.truncate(end - chunk.constData());
        }
        return true;
    }
    if (!m_breakGiven) {
        m_breakGiven = true;
        if (m_needsBreak)
            chunk.append("\r\n");
    }
    return !chunk.isEmpty();
}

} // namespace TextFile
