#include "platform/TextMetrics.h"

#include <cmath>

namespace Platform {

TextMetrics::TextMetrics(const QFont& font) : m_font(font), m_fm(m_font), m_advances(65536, -1.0f) {
    m_lineHeight = std::ceil(m_fm.lineSpacing());
    m_ascent = m_fm.ascent();
    // Eight average characters, as plain text editors commonly place tab stops.
    m_tabWidth = std::max(1.0, 8 * m_fm.averageCharWidth());
}

double TextMetrics::nextTabStop(double x) const {
    return (std::floor(x / m_tabWidth + 1e-9) + 1) * m_tabWidth;
}

char16_t TextMetrics::displayChar(char16_t c) {
    if (c < 0x20 && c != u'\t')      // tabs are laid out, not shown
        return char16_t(0x2400 + c); // control pictures: NUL shows as a small "NUL"
    if (c == 0x7F)
        return 0x2421;
    if (c == 0x2028)
        return 0x2424; // a line separator must not break the line
    if (c == 0x2029)
        return 0x00B6;
    return c;
}

void TextMetrics::toDisplay(QString& s) {
    char16_t* p = reinterpret_cast<char16_t*>(s.data());
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        if ((p[i] < 0x20 && p[i] != u'\t') || p[i] == 0x7F || p[i] == 0x2028 || p[i] == 0x2029)
            p[i] = displayChar(p[i]);
}

bool TextMetrics::isSimple(char16_t c) {
    if (c < 0x300) // Latin, Latin-1, Latin Extended, IPA; not controls, not the soft hyphen
        return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c != 0xAD);
    if (c >= 0x370 && c <= 0x482) // Greek, Cyrillic
        return true;
    if (c >= 0x48A && c <= 0x52F)
        return true;
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) ||
        (c >= 0xAC00 && c <= 0xD7A3))
        return true; // kana, CJK ideographs, Hangul syllables
    return false;
}

double TextMetrics::runWidth(QStringView run) const {
    double w = 0;
    const char16_t* p = run.utf16();
    for (qsizetype i = 0, n = run.size(); i < n; ++i) {
        if (!isSimple(p[i]))
            return m_fm.horizontalAdvance(run.toString());
        w += advance(p[i]);
    }
    return w;
}

} // namespace Platform
