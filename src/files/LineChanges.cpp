#include "files/LineChanges.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace LineChanges {
namespace {

// Steps of the edit script beyond which the lines are matched by value alone: Myers' search
// takes (N + M) x D steps.
constexpr qint64 WorkLimit = qint64(400) * 1000 * 1000;

Count byValue(const size_t* a, qsizetype n, const size_t* b, qsizetype m) {
    QHash<size_t, qint64> left;
    for (qsizetype i = 0; i < n; ++i)
        ++left[a[i]];
    Count c;
    for (qsizetype j = 0; j < m; ++j) {
        auto it = left.find(b[j]);
        if (it != left.end() && *it > 0)
            --*it;
        else
            ++c.added;
    }
    c.removed = n - (m - c.added);
    return c;
}

} // namespace

QList<size_t> LineValues(QStringView text) {
    QList<size_t> values;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        values.append(qHash(text.mid(start, i - start)));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        values.append(qHash(text.mid(start)));
    return values;
}

Count Between(const QList<size_t>& older, const QList<size_t>& newer,
              const std::atomic_bool& stop) {
    // The lines both start and end with are no change.
    qsizetype head = 0;
    const qsizetype shorter = std::min(older.size(), newer.size());
    while (head < shorter && older[head] == newer[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head &&
           older[older.size() - 1 - tail] == newer[newer.size() - 1 - tail])
        ++tail;
    const size_t* a = older.constData() + head;
    const size_t* b = newer.constData() + head;
    const qsizetype n = older.size() - head - tail;
    const qsizetype m = newer.size() - head - tail;
    if (n == 0 || m == 0)
        return {m, n};
    // Myers' greedy search for the length of the shortest script, in linear space.
    const qsizetype maxD = n + m;
    std::vector<qsizetype> v(size_t(2 * maxD + 3), 0);
    const qsizetype offset = maxD + 1;
    for (qsizetype d = 0; d <= maxD; ++d) {
        if (stop.load(std::memory_order_relaxed) || d * (n + m) > WorkLimit)
            return byValue(a, n, b, m);
        for (qsizetype k = -d; k <= d; k += 2) {
            qsizetype x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]))
                              ? v[offset + k + 1]
                              : v[offset + k - 1] + 1;
            qsizetype y = x - k;
            while (x < n && y < m && a[x] == b[y])
                ++x, ++y;
            v[offset + k] = x;
            if (x >= n && y >= m)
                return {(d + (m - n)) / 2, (d - (m - n)) / 2};
        }
    }
    return byValue(a, n, b, m); // not reached: d = n + m always ends it
}

} // namespace LineChanges
