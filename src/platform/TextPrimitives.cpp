/*
 * Reads a leading number, finds one text within another and strips leading spaces, without
 * changing the input or keeping anything between calls. Number reading goes through a cursor that
 * skips ignorable characters after every move, so the parsing code deals just with the characters
 * that count. Failure has no separate signal: an unreadable number and a search without a match
 * both give 0.
 */
#include "platform/TextPrimitives.h"

#include <cmath>

namespace Platform {
namespace {

// A carriage return is not in the set and so ends a number: "1\n2" reads as 12, "1\r\n2" as 1.
bool isPassedOver(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Walks a text while skipping the characters that number reading ignores.
class Reader {
public:
    explicit Reader(QStringView text) : m_text(text) { skip(); }
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The null character given at the end is no digit, sign or letter, so the parsing loops stop
    // there without a bounds check of their own.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    void next() {
        ++m_pos;
        skip();
    }
    qsizetype pos() const { return m_pos; }
    void reset(qsizetype pos) {
        m_pos = pos;
        skip();
    }

private:
    void skip() {
        while (m_pos < m_text.size() && isPassedOver(m_text[m_pos]))
            ++m_pos;
    }
    QStringView m_text;
    qsizetype m_pos = 0;
};

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The count of digits, leading zeros included, picks the width: "8000" gives -32768 but "08000"
// gives 32768. No digits at all give 0, and more than eight are left unsigned.
double readHex(Reader& r) {
    double value = 0;
    int digits = 0;
    for (int d; (d = hexDigit(r.peek())) >= 0; r.next()) {
        value = value * 16 + d;
        ++digits;
    }
    // Hexadecimal literals of up to four digits are 16-bit integers and of up to eight
    // 32-bit integers, so "&HFFFF" reads as -1.
    if (digits <= 4 && value >= 0x8000)
        value -= 0x10000;
    else if (digits > 4 && digits <= 8 && value >= 2147483648.0)
        value -= 4294967296.0;
    return value;
}

} // namespace

double NumberFromText(QStringView text) {
    Reader r(text);
    if (r.peek() == u'&') {
        const qsizetype amp = r.pos();
        r.next();
        if (r.peek() == u'H' || r.peek() == u'h') {
            r.next();
            return readHex(r);
        }
        r.reset(amp);
        return 0;
    }

    double sign = 1;
    if (r.peek() == u'-' || r.peek() == u'+') {
        sign = r.peek() == u'-' ? -1 : 1;
        r.next();
    }
    // Digits on both sides of the point gather in one whole number that is divided once at the
    // end: "12.5" becomes 125 over 10.
    double mantissa = 0;
    double scale = 1;
    bool any = false;
    while (isDigit(r.peek())) {
        mantissa = mantissa * 10 + (r.peek().unicode() - u'0');
        any = true;
        r.next();
    }
    if (r.peek() == u'.') {
        r.next();
        while (isDigit(r.peek())) {
            mantissa = mantissa * 10 + (r.peek().unicode() - u'0');
            scale *= 10;
            any = true;
            r.next();
        }
    }
    // A sign or a point alone is no number, while ".5" and "5." both are.
    if (!any)
        return 0;
    double value = sign * mantissa / scale;

    const QChar e = r.peek();
    if (e == u'e' || e == u'E' || e == u'd' || e == u'D') {
        const qsizetype back = r.pos();
        r.next();
        double expSign = 1;
        if (r.peek() == u'-' || r.peek() == u'+') {
            expSign = r.peek() == u'-' ? -1 : 1;
            r.next();
        }
        // Without a digit after it the letter is not an exponent: "3e" and "3e+x" both give 3.
        if (!isDigit(r.peek())) {
            r.reset(back);
            return value;
        }
        double exponent = 0;
        while (isDigit(r.peek())) {
            // The cap keeps the exponent finite however many digits follow; 10 to that power is
            // already beyond a double.
            exponent = std::min(exponent * 10 + (r.peek().unicode() - u'0'), 1e6);
            r.next();
        }
        value *= std::pow(10.0, expSign * exponent);
    }
    return value;
}

qsizetype SearchText(qsizetype start, QStringView text, QStringView what, CompareMode mode) {
    if (start < 1 || start > text.size())
        return 0;
    // Positions shift by one each way: start 3 searches from index 2, and a match at index 4
    // returns 5.
    const qsizetype at = text.indexOf(
        what, start - 1, mode == CompareMode::Exact ? Qt::CaseSensitive : Qt::CaseInsensitive);
    return at < 0 ? 0 : at + 1;
}

QStringView TrimLeadingSpaces(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    // The result points into the caller's characters, so it must not outlive them; a text of
    // spaces alone gives an empty view.
    return text.sliced(i);
}

} // namespace Platform
