/*
 * Reduces two snapshots to the one replacement between them, walking their pieces as views rather
 * than joined strings. The shared start is measured first, then the shared end within what is
 * left, and Difference alone copies characters, those inserted.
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
    return std::mismatch(x.begin(), x.begin() + n, y.begin()).first - x.begin();
}

qsizetype sharedTail(QStringView x, QStringView y) {
    const qsizetype n = std::min(x.size(), y.size());
    // Compares end addresses, since two pieces of unequal length can still finish at the same
    // character in memory.
    if (x.data() + x.size() == y.data() + y.size())
        return n;
    return std::mismatch(x.rbegin(), x.rbegin() + n, y.rbegin()).first - x.rbegin();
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
            // Only the first piece reached is entered partway: for pieces "abc" and "def", pos 2
            // and length 3 take "c", then 2 - 3 is raised to 0 and "de" follows.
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
    const qsizetype head = CommonPrefix(a, b, shorter, sharedHead);
    // The limit keeps the end from counting characters the start already took: "aa" to "aaa" has
    // head 2, tail 0, so one character inserted at 2.
    const qsizetype tail = CommonSuffix(a, b, shorter - head, sharedTail);
    return {head, before.size() - head - tail, after.size() - head - tail};
}

TextEdit Difference(const TextSnapshot& before, const TextSnapshot& after) {
    const TextChange c = Differing(before, after);
    return {c.pos, c.removed, Mid(after, c.pos, c.inserted)};
}

} // namespace TextControl
