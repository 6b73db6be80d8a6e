#include "textbox/TextMetrics.h"

#include "textbox/Graphemes.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace TextControl {

namespace {

QFont smaller(QFont f) {
    // A 10 point font gives 7; a 5 point font would give 3.5 and is held at 4.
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
    // The result lies past `x` even when `x` is on a stop: with a width of 10, 20 gives 30. The
    // small term makes an `x` that rounding left just under 20 count as 20, so the tab does not
    // shrink to almost nothing.
    return (std::floor(x / m_tabWidth + 1e-9) + 1) * m_tabWidth;
}

bool TextMetrics::isControl(char16_t c) {
    return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Expects a character that isControl accepts: whatever matches no earlier test comes out as "PS".
// 0x85 gives "85".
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

const TextMetrics::Cluster& TextMetrics::cluster(const QString& text) const {
    constexpr qsizetype MaxCached = 8192;
    auto it = m_clusters.constFind(text);
    if (it != m_clusters.cend())
        return *it;
    if (m_clusters.size() >= MaxCached)
        m_clusters.clear();
    // Laid out once: its width and its glyphs, with the font fallback shaping picks.
    QTextLayout layout(text, m_shapedFont);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return *m_clusters.insert(text, {line.horizontalAdvance(), line.ascent(), layout.glyphRuns()});
}

template <class Visit> void TextMetrics::forEachCluster(QStringView text, Visit&& visit) const {
    constexpr qsizetype MaxKey = 2 * Graphemes::MaxCodePoints;
    // One pass of the boundary rules over the text: its clusters in turn.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = f.toNextBoundary();
        const qsizetype j = next > i ? next : text.size();
        const QStringView c = text.mid(i, j - i);
        if (c.size() == 1 && isSimple(c[0].unicode()))
            visit(i, j, advance(c[0].unicode()), nullptr);
        else if (c.size() > MaxKey) // a letter under more marks than a character holds
            visit(i, j, m_shapedFm.horizontalAdvance(c.toString()), nullptr);
        else if (const Cluster& k = cluster(c.toString()); needsShaping(c))
            visit(i, j, k.width, &k);
        else
            visit(i, j, k.width, nullptr);
        i = j;
    }
}

double TextMetrics::textWidth(QStringView text, bool shaped) const {
    if (!shaped)
        return m_fm.horizontalAdvance(text.toString());
    double w = 0;
    forEachCluster(text, [&](qsizetype, qsizetype, double width, const Cluster*) { w += width; });
    return w;
}

void TextMetrics::drawShaped(QPainter& p, QPointF baseline, const QString& text) const {
    // Plain stretches as any text is drawn; each emoji sequence from its glyphs kept, at the
    // place its measured width gives, so that it is drawn where the caret says.
    double x = baseline.x(), plainX = 0;
    qsizetype plainFrom = -1;
    auto drawPlain = [&](qsizetype to) {
        if (plainFrom >= 0)
            p.drawText(QPointF(plainX, baseline.y()), text.mid(plainFrom, to - plainFrom));
        plainFrom = -1;
    };
    forEachCluster(text, [&](qsizetype i, qsizetype, double width, const Cluster* shaped) {
        if (shaped) {
            drawPlain(i);
            for (const QGlyphRun& run : shaped->runs)
                p.drawGlyphRun(QPointF(x, baseline.y() - shaped->ascent), run);
        } else if (plainFrom < 0) {
            plainFrom = i;
            plainX = x;
        }
        x += width;
    });
    drawPlain(text.size());
}

} // namespace TextControl
