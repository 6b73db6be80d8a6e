/*
 * Paints the icon, a page with four text lines and a slanted pen, afresh at six sizes from the
 * same vector steps, so that small sizes are not scaled down from a large bitmap.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap draw(int size) {
    QPixmap pm(size, size);
    // A new pixmap's contents are undefined, so it must be cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 128.0, size / 128.0); // drawn on the 128 x 128 grid of the scalable icon
    // Pen widths scale too: at size 32 this 4-unit border is 1 pixel wide.
    p.setPen(QPen(QColor(0x5a, 0x65, 0x70), 4));
    p.setBrush(QColor(0xfd, 0xfd, 0xfb));
    p.drawRoundedRect(QRectF(20, 10, 80, 104), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9a, 0xa5, 0xb1));
    for (const QRectF& r : {QRectF(30, 24, 54, 5), QRectF(30, 38, 60, 5), QRectF(30, 52, 44, 5),
                            QRectF(30, 66, 56, 5)})
        p.drawRoundedRect(r, 2, 2);
    QPainterPath pen;
    pen.moveTo(112, 18);
    pen.lineTo(70, 96);
    pen.lineTo(62, 112);
    pen.lineTo(76, 100);
    pen.lineTo(118, 22);
    pen.closeSubpath();
    p.setPen(QPen(QColor(0x1d, 0x46, 0x70), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0x2f, 0x6f, 0xb0));
    p.drawPath(pen);
    return pm;
}

} // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(draw(size));
    return icon;
}
