#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringView>

#include <vector>

namespace Platform {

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

    // The character shown for `c`: controls and separators that would otherwise be invisible
    // or would break the line get a visible picture in their place (same length, so
    // positions stay one to one).
    static char16_t displayChar(char16_t c);
    static void toDisplay(QString& s);

    // True when the display character `c` has a fixed advance whatever its neighbours are.
    static bool isSimple(char16_t c);

    // Advance of one simple character.
    double advance(char16_t c) const {
        float& a = m_advances[c];
        if (a < 0)
            a = float(m_fm.horizontalAdvance(QChar(displayChar(c))));
        return a;
    }

    // Width of a display run without tabs (already mapped by toDisplay).
    double runWidth(QStringView run) const;

private:
    QFont m_font;
    QFontMetricsF m_fm;
    double m_lineHeight;
    double m_ascent;
    double m_tabWidth;
    mutable std::vector<float> m_advances; // by UTF-16 unit; negative until measured
};

} // namespace Platform
