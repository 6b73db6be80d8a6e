#pragma once

#include "textbox/BidiLine.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <memory>
#include <utility>

namespace TextControl {

class TextMetrics;

// The layouts of the runs of long lines that hold right-to-left text, each run laid out by
// itself, found by their text: after an edit, the runs that did not change are found again
// wherever they moved to. Only the runs used lately are kept.
class BidiRuns {
public:
    // The layout of the run `text` laid out in the given direction, made when not kept.
    std::shared_ptr<const BidiLine> find(QStringView text, const TextMetrics& metrics,
                                         bool rightToLeft) const;
    void clear() { m_runs.clear(); }

private:
    struct Entry {
        std::shared_ptr<const BidiLine> layout;
        quint64 used;
    };
    mutable QHash<std::pair<QString, bool>, Entry> m_runs;
    mutable quint64 m_clock = 0;
};

} // namespace TextControl
