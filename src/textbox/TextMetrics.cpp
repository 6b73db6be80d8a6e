#include "textbox/TextMetrics.h"

#include "textbox/Graphemes.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace TextControl {

namespace {

QFont smaller(QFont f) {
    f.setPointSizeF(std::max(4.0, f.pointSizeF() * 0.7));
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    return f;
}

QFont shaped(QFont f) {
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() & ~QFont::PreferNoShaping));
    return f;
}

} // namespace

TextMetrics::TextMetrics(const QFont& font)
    : m_font(font), m_fm(m_font), m_shapedFont(shaped(font)), m_shapedFm(m_shapedFont),
      m_smallFont(smaller(font)), m_smallFm(m_smallFont), m_advances(65536, -1.0f) {
    m_lineHeight = std::ceil(m_fm.lineSpacing());
    m_ascent = m_fm.ascent();
    // Eight average characters, as plain text editors commonly place tab stops.
    m_tabWidth = std::max(1.0, 8 * m_fm.averageCharWidth());
}

double TextMetrics::nextTabStop(double x) const {
    return (std::floor(x / m_tabWidth + 1e-9) + 1) * m_tabWidth;
}

bool TextMetrics::isControl(char16_t c) {
    return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

QString TextMetrics::controlName(char16_t c) {
    static const char* const names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                          "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                          "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                          "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    if (c < 0x20)
        return QString::fromLatin1(names[c]);
    if (c == 0x7F)
        return QStringLiteral("DEL");
    if (c <= 0x9F) // C1 controls, among them the bytes Windows-1252 leaves unassigned
        return QString::number(c, 16).toUpper();
    if (c == 0x2028)
        return QStringLiteral("LS");
    return QStringLiteral("PS");
}

double TextMetrics::controlWidth(char16_t c) const {
    return m_smallFm.horizontalAdvance(controlName(c)) + 2 * ControlPadding + 2;
}

bool TextMetrics::isSimple(char16_t c) {
    if (c < 0x300) // Latin, Latin-1, Latin Extended, IPA; not controls, not the soft hyphen
        return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c != 0xAD);
    if (c >= 0x370 && c <= 0x482) // Greek, Cyrillic
        return true;
    if (c >= 0x48A && c <= 0x52F)
        return true;
    if (c == 0x3099 || c == 0x309A) // the combining voicing marks of kana
        return false;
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
            return textWidth(run);
        w += advance(p[i]);
    }
    return w;
}

bool TextMetrics::needsShaping(QStringView run) {
    for (const QChar c : run) {
        const char16_t u = c.unicode();
        // Beyond the basic plane (most emoji), a joiner, the emoji presentation selector, the
        // keycap mark.
        if (u >= 0x200D && (QChar::isHighSurrogate(u) || u == 0x200D || u == 0xFE0F || u == 0x20E3))
            return true;
    }
    return false;
}

double TextMetrics::textWidth(QStringView text, bool shaped) const {
    if (!shaped)
        return m_fm.horizontalAdvance(text.toString());
    constexpr qsizetype MaxCached = 8192;
    constexpr qsizetype MaxKey = 2 * Graphemes::MaxCodePoints;
    double w = 0;
    // One pass of the boundary rules over the text: its clusters in turn.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = f.toNextBoundary();
        const qsizetype j = next > i ? next : text.size();
        const QStringView cluster = text.mid(i, j - i);
        if (cluster.size() == 1 && isSimple(cluster[0].unicode())) {
            w += advance(cluster[0].unicode());
        } else if (cluster.size() > MaxKey) {
            w += m_shapedFm.horizontalAdvance(cluster.toString());
        } else {
            const QString key = cluster.toString();
            auto it = m_clusterWidths.constFind(key);
            if (it == m_clusterWidths.cend()) {
                if (m_clusterWidths.size() >= MaxCached)
                    m_clusterWidths.clear();
                it = m_clusterWidths.insert(key, m_shapedFm.horizontalAdvance(key));
            }
            w += *it;
        }
        i = j;
    }
    return w;
}

void TextMetrics::drawShaped(QPainter& p, QPointF baseline, const QString& text) const {
    constexpr qsizetype MaxCached = 1024;
    auto it = m_shapedRuns.constFind(text);
    if (it == m_shapedRuns.cend()) {
        if (m_shapedRuns.size() >= MaxCached)
            m_shapedRuns.clear();
        QTextLayout layout(text, m_shapedFont);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        it = m_shapedRuns.insert(text, {layout.glyphRuns(), line.ascent()});
    }
    const QPointF origin(baseline.x(), baseline.y() - it->ascent);
    for (const QGlyphRun& run : it->runs)
        p.drawGlyphRun(origin, run);
}

} // namespace TextControl
