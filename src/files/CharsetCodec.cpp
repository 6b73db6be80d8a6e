#include "files/CharsetCodec.h"

#include <QHash>

namespace TextFile {
namespace {

char32_t codePointAt(QStringView text, qsizetype i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

qsizetype codePointLength(QStringView text, qsizetype i) {
    return codePointAt(text, i) > 0xFFFF ? 2 : 1;
}

// The end of the character at `i` and of the marks after it.
qsizetype runEnd(QStringView text, qsizetype i) {
    i += codePointLength(text, i);
    while (i < text.size() && QChar::isMark(codePointAt(text, i)))
        i += codePointLength(text, i);
    return i;
}

// The start of the character whose run holds position `i`: back over the marks before it.
qsizetype runStart(QStringView text, qsizetype i) {
    const auto back = [&](qsizetype k) {
        return k > 1 && text[k - 1].isLowSurrogate() && text[k - 2].isHighSurrogate() ? k - 2
                                                                                      : k - 1;
    };
    if (i > 0 && i < text.size() && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
        --i;
    while (i > 0 && i < text.size() && QChar::isMark(codePointAt(text, i)))
        i = back(i);
    return i;
}

} // namespace

CharsetCodec::CharsetCodec(Encoding e) : m_name(InfoOf(e).iconv) {
    if (IsSingleByte(e) && e != Encoding::Windows1252) {
        m_table = Iconv::EachByte(m_name);
        if (m_table)
            for (const char16_t c : *m_table)
                m_hasMarks |= c != Iconv::Undefined && QChar::isMark(c);
    }
}

std::optional<QByteArray> CharsetCodec::encode(QStringView text, qsizetype* badIndex) const {
    return Iconv::Encode(text, m_name, badIndex);
}

Iconv::Decoded CharsetCodec::decode(QByteArrayView bytes) const {
    if (!m_table)
        return Iconv::Decode(bytes, m_name); // also when the system cannot convert it
    Iconv::Decoded d;
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char16_t c = (*m_table)[in[i]];
        if (c == Iconv::Undefined) {
            d.badOffset = i;
            return d;
        }
        out[i] = c;
    }
    if (m_hasMarks)
        compose(text);
    d.text = std::move(text);
    d.ok = true;
    return d;
}

void CharsetCodec::compose(QString& text) const {
    // Each character is one byte here, so a run's bytes are those of its characters as read;
    // the few distinct runs of a text are each looked at once.
    QHash<QString, QString> composed;
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype end = runEnd(text, i);
        if (end - i < 2) {
            i = end;
            continue;
        }
        const QString run = text.mid(i, end - i);
        auto found = composed.constFind(run);
        if (found == composed.constEnd()) {
            QString n = run.normalized(QString::NormalizationForm_C);
            if (n != run) {
                const std::optional<QByteArray> nBytes = encode(n), runBytes = encode(run);
                if (!nBytes || !runBytes || *nBytes != *runBytes)
                    n = run; // the composed form would be written as other bytes
            }
            found = composed.insert(run, n);
        }
        if (*found != run) {
            out.append(QStringView(text).sliced(copied, i - copied));
            out.append(*found);
            copied = end;
        }
        i = end;
    }
    if (copied == 0)
        return;
    out.append(QStringView(text).sliced(copied));
    text = std::move(out);
}

std::optional<ReadBackChange> CharsetCodec::firstChange(QStringView text) const {
    const std::optional<QByteArray> bytes = encode(text);
    if (!bytes)
        return std::nullopt;
    const Iconv::Decoded back = decode(*bytes);
    if (back.ok && back.text == text)
        return std::nullopt;
    qsizetype p = 0;
    while (p < text.size() && p < back.text.size() && text[p] == back.text[p])
        ++p;
    // Looked for run by run from there, so that the change is named whole: the letter with its
    // marks, and what it reads back as, which may be nothing at all.
    for (qsizetype r = runStart(text, p); r < text.size();) {
        const qsizetype end = runEnd(text, r);
        const QStringView run = text.sliced(r, end - r);
        if (const std::optional<QByteArray> runBytes = encode(run)) {
            const Iconv::Decoded d = decode(*runBytes);
            if (!d.ok || d.text != run)
                return ReadBackChange{r, run.toString(), d.text};
        }
        r = end;
    }
    return ReadBackChange{p, text.mid(p, 1).toString(), back.text.mid(p, 1)};
}

} // namespace TextFile
