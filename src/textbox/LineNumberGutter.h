#pragma once

#include <QWidget>

#include <utility>
#include <vector>

namespace TextControl {

class TextBox;

// The strip left of a TextBox's text that shows the numbers of the visible lines, counted from 1
// as the lines are (CR LF, a lone CR and a lone LF each end one), on each line's first row only.
// Its colours are the palette's, so a dark or high-contrast theme keeps it readable.
class LineNumberGutter : public QWidget {
    Q_OBJECT

public:
    explicit LineNumberGutter(TextBox* box);

    // The width that holds the largest line number of the text.
    int preferredWidth() const;
    // What is shown, top to bottom: the top of each numbered row and its number.
    std::vector<std::pair<double, qsizetype>> numbers() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TextBox* m_box;
};

} // namespace TextControl
