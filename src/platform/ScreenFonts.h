#pragma once

#include <QStringList>

namespace Platform {

// The installed screen font families, each once, sorted.
QStringList ScreenFonts();

} // namespace Platform
