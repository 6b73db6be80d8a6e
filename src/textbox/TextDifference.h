#pragma once

#include "textbox/TextSnapshot.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <vector>

// The one replacement that turns a text into another: what the journal appends for the typing
// since its last write, and what assistive tools are told an assignment changed.
namespace TextControl {

struct TextEdit {
    qsizetype pos = 0;
    qsizetype removed = 0;
    QString inserted;
    bool isEmpty() const { return removed == 0 && inserted.isEmpty(); }
};

// Where two texts differ: `removed` characters at `pos` of `before` stand where `inserted`
// characters of `after` do, the characters both keep at their start and end left out. Found as
// Difference finds it, without copying anything.
struct TextChange {
    qsizetype pos = 0;
    qsizetype removed = 0;
    qsizetype inserted = 0;
};
TextChange Differing(const TextSnapshot& before, const TextSnapshot& after);

// Replacing `removed` characters at `pos` of `before` by `inserted` gives `after`, with the
// characters both keep at their start and end left out. Pieces the two snapshots share are
// skipped without being read, so after typing it costs the number of pieces, not the length.
TextEdit Difference(const TextSnapshot& before, const TextSnapshot& after);

// `length` characters of `text` from `pos`.
QString Mid(const TextSnapshot& text, qsizetype pos, qsizetype length);

// Characters two piece lists share from their start, at most `limit`: each pair of pieces met
// is asked `sameHead(x, y)` for the characters x and y share at their start (their common
// length when they are the same memory).
template <class SameHead>
qsizetype CommonPrefix(const std::vector<QStringView>& a, const std::vector<QStringView>& b,
                       qsizetype limit, SameHead&& sameHead) {
    qsizetype done = 0, oa = 0, ob = 0; // characters used up at the start of the current pieces
    for (size_t ia = 0, ib = 0; ia < a.size() && ib < b.size() && done < limit;) {
        const QStringView x = a[ia].sliced(oa), y = b[ib].sliced(ob);
        const qsizetype want = std::min({x.size(), y.size(), limit - done});
        const qsizetype same = std::min(sameHead(x, y), want);
        done += same, oa += same, ob += same;
        if (same < want)
            break;
        if (oa == a[ia].size())
            ++ia, oa = 0;
        if (ob == b[ib].size())
            ++ib, ob = 0;
    }
    return done;
}

// The same from their end, `sameTail(x, y)` giving what x and y share at their end.
template <class SameTail>
qsizetype CommonSuffix(const std::vector<QStringView>& a, const std::vector<QStringView>& b,
                       qsizetype limit, SameTail&& sameTail) {
    qsizetype done = 0, oa = 0, ob = 0; // characters used up at the end of the current pieces
    for (size_t ia = a.size(), ib = b.size(); ia > 0 && ib > 0 && done < limit;) {
        const QStringView x = a[ia - 1].first(a[ia - 1].size() - oa);
        const QStringView y = b[ib - 1].first(b[ib - 1].size() - ob);
        const qsizetype want = std::min({x.size(), y.size(), limit - done});
        const qsizetype same = std::min(sameTail(x, y), want);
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

} // namespace TextControl
