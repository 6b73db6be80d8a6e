/*
 * Asks Qt for its font families, drops repeats and sorts them ignoring case.
 */
#include "platform/ScreenFonts.h"

#include <QFontDatabase>

namespace Platform {

QStringList ScreenFonts() {
    QStringList families = QFontDatabase::families();
    families.removeDuplicates();
    families.sort(Qt::CaseInsensitive);
    return families;
}

} // namespace Platform
