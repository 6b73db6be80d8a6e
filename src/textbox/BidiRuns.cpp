#include "textbox/BidiRuns.h"

#include <algorithm>

namespace TextControl {
namespace {

// A few screenfuls of runs of about 256 characters, of some tens of kilobytes each.
constexpr qsizetype MaxKept = 256;

} // namespace

std::shared_ptr<const BidiLine> BidiRuns::find(QStringView text, const TextMetrics& metrics,
                                               bool rightToLeft, double rowWidth) const {
    const Key key{text.toString(), rightToLeft, rowWidth};
    if (auto it = m_runs.find(key); it != m_runs.end()) {
        it->used = ++m_clock;
        return it->layout;
    }
    if (m_runs.size() >= MaxKept) {
        // Drop the least lately used; a scan of a few hundred entries, only when one is made.
        auto oldest = std::min_element(m_runs.begin(), m_runs.end(), [](const Entry& a,
                                                                         const Entry& b) {
            return a.used < b.used;
        });
        m_runs.erase(oldest);
    }
    auto layout =
        std::make_shared<const BidiLine>(key.text, metrics, rowWidth, rightToLeft, false);
    m_runs.insert(key, {layout, ++m_clock});
    return layout;
}

} // namespace TextControl
