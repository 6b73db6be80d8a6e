#include "textbox/ViewOptions.h"

#include <algorithm>
#include <array>

namespace TextControl::Zoom {

namespace {

// The steps of the usual zoom menus: fine near 100 %, coarser further away.
constexpr std::array Steps{25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400, 500};

} // namespace

int larger(int percent) {
    const auto it = std::upper_bound(Steps.begin(), Steps.end(), percent);
    return it == Steps.end() ? Largest : *it;
}

int smaller(int percent) {
    const auto it = std::lower_bound(Steps.begin(), Steps.end(), percent);
    return it == Steps.begin() ? Smallest : *(it - 1);
}

} // namespace TextControl::Zoom
