#pragma once

namespace TextControl {

// How a TextBox shows its text. None of it changes the text, its positions or the control's
// font(): zoom scales only the font that is drawn.
struct ViewOptions {
    bool wordWrap = false;
    bool lineNumbers = false;
    bool whiteSpace = false;
    int zoom = 100; // percent of the font's size
    bool operator==(const ViewOptions&) const = default;
};

namespace Zoom {

inline constexpr int Smallest = 25;
inline constexpr int Largest = 500;
inline constexpr int Normal = 100;

// The next step up or down from `percent`, within Smallest and Largest.
int larger(int percent);
int smaller(int percent);

} // namespace Zoom

} // namespace TextControl
