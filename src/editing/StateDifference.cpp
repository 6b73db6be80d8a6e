/*
 * Finds the one stretch in which an earlier state of a text differs from the text now, and words
 * it as a line for a list. StateDifference::of lets head and tail measure what piece pairs share
 * from either end, and the middle left over is the change. What was learnt of a pair is kept by
 * address, so the states asked about must stay alive as long as the object.
 */
#include "editing/StateDifference.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// The views in m_now are taken from m_text, the member's own copy, which is declared and so
// initialised before them.
StateDifference::StateDifference(const TextControl::TextSnapshot& now)
    : m_text(now), m_now(m_text.begin(), m_text.end()), m_size(now.size()) {}

qsizetype StateDifference::head(QStringView x, QStringView y) {
    const qsizetype n = std::min(x.size(), y.size());
    if (x.data() == y.data())
        return n;
    // The key holds only the two start addresses, so one entry serves views of different lengths:
    // 50 known characters answer a request for 30 with 30.
    Known& k = m_heads[Key(x.data(), y.data())];
    if (k.ended || k.same >= n)
        return std::min(k.same, n);
    // Once the budget is spent this is 0: nothing more is read, ended stays false, and the known
    // part is returned as if the next character differed.
    const qsizetype look = std::min(n - k.same, std::max<qsizetype>(Budget - m_compared, 0));
    const auto from = x.begin() + k.same;
    const qsizetype same = std::mismatch(from, from + look, y.begin() + k.same).first - from;
    m_compared += std::min(same + 1, look);
    k.same += same;
    k.ended = same < look;
    return k.same;
}

qsizetype StateDifference::tail(QStringView x, QStringView y) {
    const qsizetype n = std::min(x.size(), y.size());
    if (x.data() + x.size() == y.data() + y.size())
        return n;
    // Keyed by the end addresses, as pieces cut at different starts can share an end.
    Known& k = m_tails[Key(x.data() + x.size(), y.data() + y.size())];
    if (k.ended || k.same >= n)
        return std::min(k.same, n);
    const qsizetype look = std::min(n - k.same, std::max<qsizetype>(Budget - m_compared, 0));
    const auto from = x.rbegin() + k.same;
    const qsizetype same = std::mismatch(from, from + look, y.rbegin() + k.same).first - from;
    m_compared += std::min(same + 1, look);
    k.same += same;
    k.ended = same < look;
    return k.same;
}

TextControl::TextChange StateDifference::of(const TextControl::TextSnapshot& state) {
    const std::vector<QStringView> a(state.begin(), state.end());
    const std::vector<QStringView>& b = m_now;
    const qsizetype shorter = std::min(state.size(), m_size);

    const qsizetype front = TextControl::CommonPrefix(
        a, b, shorter, [this](QStringView x, QStringView y) { return head(x, y); });
    // Limiting the suffix to what the prefix left keeps the two from overlapping. From "aaa" to
    // "aaaa", front is 3 and back 0, giving {3, 0, 1}; unlimited, back would be 3 and the removed
    // count -3.
    const qsizetype back = TextControl::CommonSuffix(
        a, b, shorter - front, [this](QStringView x, QStringView y) { return tail(x, y); });
    return {front, state.size() - front - back, m_size - front - back};
}

namespace {

constexpr qsizetype Shown = 60;   // characters of the differing text
constexpr qsizetype Context = 20; // characters before it, on its line

// The characters as one line: a line end as a mark, a tab as a space.
QString oneLine(const QString& s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
            continue; // CR LF shows as one mark
        out += c == u'\r' || c == u'\n' ? QChar(0x21B5) : c == u'\t' ? QChar(u' ') : c;
    }
    return out;
}

} // namespace

QString DifferencePreview(const TextControl::TextSnapshot& state,
                          const TextControl::TextSnapshot& now,
                          const TextControl::TextChange& change, qsizetype line,
                          qsizetype lineStart) {
    // With the line starting at 100 and the change at 130, characters 110 to 129 are shown after
    // an ellipsis.
    const qsizetype before = std::min(Context, change.pos - lineStart);
    QString lead = before < change.pos - lineStart ? u"…"_s : QString();
    lead += oneLine(TextControl::Mid(now, change.pos - before, before));
    // The lead is added after arg, so a "%1" in the user's text is not filled in.
    QString preview = u"Line %1: "_s.arg(line) + lead;
    // With nothing removed the state has no characters of its own here, so those it lacks are read
    // from the text now.
    const bool lacks = change.removed == 0;
    const qsizetype length = lacks ? change.inserted : change.removed;
    QString shown =
        oneLine(TextControl::Mid(lacks ? now : state, change.pos, std::min(length, Shown)));
    if (length > Shown)
        shown += u"…"_s;
    if (lacks)
        return preview + (lead.isEmpty() || lead.endsWith(u' ') ? QString() : u" "_s) +
               u"without \"%1\""_s.arg(shown);
    return preview + u"\"%1\""_s.arg(shown);
}
