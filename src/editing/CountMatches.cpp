#include "editing/CountMatches.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace Search {
namespace {

// Parts smaller than this are not worth a thread.
constexpr qsizetype MinPart = qsizetype(1) << 20;

struct Part {
    qsizetype from = 0;
    qsizetype to = 0;
    std::vector<Match> matches; // those beginning in [from, to), as if the text began at `from`
    Outcome outcome = Outcome::NotFound;
};

Pattern::Visit collect(std::vector<Match>& into, const std::atomic<bool>& stop) {
    return [&into, &stop](const Match& m, const QRegularExpressionMatch*) {
        into.push_back(m);
        return !stop.load(std::memory_order_relaxed);
    };
}

} // namespace

Counted CountMatches(const Pattern& pattern, const TextControl::TextSnapshot& text,
                     const std::atomic<bool>& stop, QThreadPool* pool) {
    Counted c;
    const int threads = pool ? std::max(1, pool->maxThreadCount()) : 1;
    const qsizetype n = text.size();
    const qsizetype partCount = std::clamp<qsizetype>(n / MinPart, 1, threads);
    if (pattern.options().regularExpression || partCount == 1) {
        c.outcome = pattern.every(text, 0, n, collect(c.matches, stop));
        return c;
    }

    std::vector<Part> parts(static_cast<size_t>(partCount));
    for (qsizetype i = 0; i < partCount; ++i) {
        parts[size_t(i)].from = n * i / partCount;
        parts[size_t(i)].to = n * (i + 1) / partCount;
    }
    QtConcurrent::blockingMap(pool, parts, [&](Part& p) {
        p.outcome = pattern.startingIn(text, p.from, p.to, collect(p.matches, stop));
    });
    if (stop.load())
        return {Outcome::Cancelled, {}};

    // A match that runs over a part's end moves where the next part's matches begin: that part
    // is searched again from the match's end until it meets one of its own, from which on the
    // two agree.
    qsizetype end = 0; // where the last match taken ends
    for (Part& p : parts) {
        auto own = p.matches.cbegin();
        if (end > p.from) {
            std::vector<Match> again;
            qsizetype resumeAt = -1;
            pattern.startingIn(text, end, p.to, [&](const Match& m, const QRegularExpressionMatch*) {
                const auto same = std::lower_bound(
                    p.matches.cbegin(), p.matches.cend(), m.start,
                    [](const Match& a, qsizetype s) { return a.start < s; });
                if (same != p.matches.cend() && same->start == m.start) {
                    resumeAt = qsizetype(same - p.matches.cbegin());
                    return false;
                }
                again.push_back(m);
                return !stop.load(std::memory_order_relaxed);
            });
            c.matches.insert(c.matches.end(), again.begin(), again.end());
            own = resumeAt < 0 ? p.matches.cend() : p.matches.cbegin() + resumeAt;
        }
        c.matches.insert(c.matches.end(), own, p.matches.cend());
        if (!c.matches.empty())
            end = c.matches.back().start + c.matches.back().length;
    }
    if (stop.load())
        return {Outcome::Cancelled, {}};
    c.outcome = c.matches.empty() ? Outcome::NotFound : Outcome::Found;
    return c;
}

} // namespace Search
