#pragma once

#include <QRect>
#include <QWidget>

namespace Platform {

// Lengths of the editor's layouts are in twips, 1440 to the inch at the screen's logical
// resolution.
inline int TwipsToPixels(int twips, int dpi) {
    return (twips * dpi + 720) / 1440;
}

struct Twips {
    int dpiX, dpiY;
    explicit Twips(const QWidget* w) : dpiX(w->logicalDpiX()), dpiY(w->logicalDpiY()) {}
    int x(int t) const { return TwipsToPixels(t, dpiX); }
    int y(int t) const { return TwipsToPixels(t, dpiY); }
    QSize size(int width, int height) const { return QSize(x(width), y(height)); }
    QRect rect(int left, int top, int width, int height) const {
        return QRect(x(left), y(top), x(width), y(height));
    }
};

} // namespace Platform
