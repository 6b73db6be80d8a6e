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
    // The layout of the run `text` laid out in the given direction, made when not kept. A
    // `rowWidth` above 0 makes it a wrapped row of that width: right-aligned in a right-to-left
    // line.
    std::shared_ptr<const BidiLine> find(QStringView text, const TextMetrics& metrics,
                                         bool rightToLeft, double rowWidth = 0) const;
    void clear() { m_runs.clear(); }

private:
    struct Entry {
        std::shared_ptr<const BidiLine> layout;
        quint64 used;
    };
    struct Key {
        QString text;
        bool rightToLeft;
        double rowWidth;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) {
        return qHashMulti(seed, k.text, k.rightToLeft, k.rowWidth);
    }
    mutable QHash<Key, Entry> m_runs;
    mutable quint64 m_clock = 0;
};

} // namespace TextControl
