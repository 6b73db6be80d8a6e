#pragma once

#include "textbox/BidiLine.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <memory>

namespace TextControl {

class TextMetrics;

// The layouts of the runs of long lines that hold right-to-left text, each run laid out by
// itself, found by their text: after an edit, the runs that did not change are found again
// wherever they moved to. Only the runs used lately are kept.
class BidiRuns {
public:
    // The layout of the run `text`, made when not kept.
    std::shared_ptr<const BidiLine> find(QStringView text, const TextMetrics& metrics) const;
    void clear() { m_runs.clear(); }

private:
    struct Entry {
        std::shared_ptr<const BidiLine> layout;
        quint64 used;
    };
    mutable QHash<QString, Entry> m_runs;
    mutable quint64 m_clock = 0;
};

} // namespace TextControl
