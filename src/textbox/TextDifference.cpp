/*
 * Finds the single replacement that turns one snapshot into another by matching from both ends.
 * Each snapshot becomes a list of views, the common prefix is measured first, and the common
 * suffix may then use only what the prefix left over. What remains between them in each text is
 * the change, and only Difference copies characters, by way of Mid.
 */
#include "textbox/TextDifference.h"

#include <algorithm>
#include <vector>

namespace TextControl {
namespace {

std::vector<QStringView> piecesOf(const TextSnapshot& text) {
    return {text.begin(), text.end()};
}

// How many characters `x` and `y` share at their start; the same memory is the same text.
qsizetype sharedHead(QStringView x, QStringView y) {
    const qsizetype n = std::min(x.size(), y.size());
    if (x.data() == y.data())
        return n;
    // This form of mismatch bounds only its first range, so `n` must be the shorter length or `y`
    // would be read past its end.
    return std::mismatch(x.begin(), x.begin() + n, y.begin()).first - x.begin();
}

qsizetype sharedTail(QStringView x, QStringView y) {
    const qsizetype n = std::min(x.size(), y.size());
    if (x.data() + x.size() == y.data() + y.size())
        return n;
    return std::mismatch(x.rbegin(), x.rbegin() + n, y.rbegin()).first - x.rbegin();
}

// Characters the two piece lists share from their start, at most `limit`.
qsizetype commonPrefix(const std::vector<QStringView>& a, const std::vector<QStringView>& b,
                       qsizetype limit) {
    qsizetype done = 0, oa = 0, ob = 0;
    // The two lists may be cut at different places, so each side keeps its own offset into its
    // current piece and moves on only when that piece is used up.
    for (size_t ia = 0, ib = 0; ia < a.size() && ib < b.size() && done < limit;) {
        const QStringView x = a[ia].sliced(oa), y = b[ib].sliced(ob);
        const qsizetype want = std::min({x.size(), y.size(), limit - done});
        const qsizetype same = std::min(sharedHead(x, y), want);
        done += same, oa += same, ob += same;
        // Falling short of `want` means two characters differed; reaching it means a piece or the
        // limit ran out, and the loop goes on or ends by its condition.
        if (same < want)
            break;
        if (oa == a[ia].size())
            ++ia, oa = 0;
        if (ob == b[ib].size())
            ++ib, ob = 0;
    }
    return done;
}

qsizetype commonSuffix(const std::vector<QStringView>& a, const std::vector<QStringView>& b,
                       qsizetype limit) {
    qsizetype done = 0, oa = 0, ob = 0; // characters used up at the end of the current pieces
    for (size_t ia = a.size(), ib = b.size(); ia > 0 && ib > 0 && done < limit;) {
        const QStringView x = a[ia - 1].first(a[ia - 1].size() - oa);
        const QStringView y = b[ib - 1].first(b[ib - 1].size() - ob);
        const qsizetype want = std::min({x.size(), y.size(), limit - done});
        const qsizetype same = std::min(sharedTail(x, y), want);
        done += same, oa += same, ob += same;
        if (same < want)
            break;
        if (oa == a[ia - 1].size())
            --ia, oa = 0;
        if (ob == b[ib - 1].size())
            --ib, ob = 0;
    }
    return done;
}

} // namespace

QString Mid(const TextSnapshot& text, qsizetype pos, qsizetype length) {
    QString out;
    out.reserve(length);
    qsizetype at = 0;
    for (QStringView piece : text) {
        if (out.size() == length)
            break;
        const qsizetype end = at + piece.size();
        if (end > pos) {
            // Zero once the copy has begun in an earlier piece. From "abc" and "def", pos 2 and
            // length 3 take "c", then "de".
            const qsizetype from = std::max<qsizetype>(pos - at, 0);
            out += piece.sliced(from, std::min(piece.size() - from, length - out.size()));
        }
        at = end;
    }
    return out;
}

TextChange Differing(const TextSnapshot& before, const TextSnapshot& after) {
    const std::vector<QStringView> a = piecesOf(before), b = piecesOf(after);
    const qsizetype shorter = std::min(before.size(), after.size());
    const qsizetype head = commonPrefix(a, b, shorter);
    // The limit keeps head and tail from overlapping: "aa" to "aaa" has head 2, leaving 0 for the
    // tail, so 1 character is inserted at 2. An unlimited tail of 2 would make `removed` -2.
    const qsizetype tail = commonSuffix(a, b, shorter - head);
    return {head, before.size() - head - tail, after.size() - head - tail};
}

TextEdit Difference(const TextSnapshot& before, const TextSnapshot& after) {
    const TextChange c = Differing(before, after);
    return {c.pos, c.removed, Mid(after, c.pos, c.inserted)};
}

} // namespace TextControl
