#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>

class QPainter;
#include <QString>
#include <QStringView>

#include <vector>

namespace TextControl {

// Measures line text for TextBox. Characters that need no shaping are measured from a table of
// advances, so that even a line of millions of characters is measured in one quick pass; the
// rest are measured by Qt in short runs. Drawing uses the same runs, so what is measured is
// what is drawn.
class TextMetrics {
public:
    explicit TextMetrics(const QFont& font);

    const QFont& font() const { return m_font; }
    const QFontMetricsF& fm() const { return m_fm; }
    double lineHeight() const { return m_lineHeight; }
    double ascent() const { return m_ascent; }
    double tabWidth() const { return m_tabWidth; }
    double nextTabStop(double x) const;

    // Control characters (C0, DEL, C1) and the Unicode line and paragraph separators would be
    // invisible or would break the line: each is shown in a small box, as its short name or, for
    // the C1 controls, as its code in hexadecimal.
    static bool isControl(char16_t c);
    static QString controlName(char16_t c);
    double controlWidth(char16_t c) const;
    const QFont& smallFont() const { return m_smallFont; }
    static constexpr double ControlPadding = 2;

    // True when `c` has a fixed advance whatever its neighbours are.
    static bool isSimple(char16_t c);

    // Advance of one simple character.
    double advance(char16_t c) const {
        float& a = m_advances[c];
        if (a < 0)
            a = float(m_fm.horizontalAdvance(QChar(c)));
        return a;
    }

    // The advances by UTF-16 unit, printable ASCII measured, for loops over plain text.
    const float* asciiAdvances() const {
        if (m_advances[0x7E] < 0)
            for (char16_t c = 0x20; c < 0x7F; ++c)
                advance(c);
        return m_advances.data();
    }

    // Width of a run without tabs or controls.
    double runWidth(QStringView run) const;

    // Emoji sequences (people joined by zero-width joiners, a skin tone, a flag, a keycap) are
    // one glyph only when shaped, and the control's font skips shaping for speed: a run holding
    // one is measured and drawn with the same font shaped.
    static bool needsShaping(QStringView run);
    const QFont& shapedFont() const { return m_shapedFont; }
    const QFont& fontFor(QStringView run) const {
        return needsShaping(run) ? m_shapedFont : m_font;
    }
    // The width of text without tabs or controls, measured as it is drawn; a part of a run is
    // measured with its run's font. Shaped text is measured character by character (as the
    // user sees one), each measured once: a colour emoji font decodes a glyph's picture for
    // every measure, far too slow for each keystroke.
    double textWidth(QStringView text) const { return textWidth(text, needsShaping(text)); }
    double textWidth(QStringView text, bool shaped) const;
    // Draws text that needs shaping, its baseline at `baseline`, in the painter's pen: laid out
    // once and kept, since a colour emoji font decodes its glyphs' pictures at every layout.
    void drawShaped(QPainter& p, QPointF baseline, const QString& text) const;

private:
    QFont m_font;
    QFontMetricsF m_fm;
    QFont m_shapedFont;
    QFontMetricsF m_shapedFm;
    // A character (as the user sees one) of the shaped font, laid out once: a colour emoji
    // font decodes its glyph's picture at every layout.
    struct Cluster {
        double width = 0;
        double ascent = 0;
        QList<QGlyphRun> runs;
    };
    mutable QHash<QString, Cluster> m_clusters;
    const Cluster& cluster(const QString& text) const;
    // Calls visit(start, end, width, shaped) for each character of `text` in turn; `shaped` is
    // the laid-out character where it needs shaping, else null.
    template <class Visit> void forEachCluster(QStringView text, Visit&& visit) const;
    QFont m_smallFont;
    QFontMetricsF m_smallFm;
    double m_lineHeight;
    double m_ascent;
    double m_tabWidth;
    mutable std::vector<float> m_advances; // by UTF-16 unit; negative until measured
};

} // namespace TextControl
