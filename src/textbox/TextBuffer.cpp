/*
 * Holds an editable text as an ordered list of pieces, each pointing at characters in a store, so
 * that an edit rearranges pieces instead of moving the text. Setting a text takes over a
 * snapshot's state as it is, and the first edit after that works on a private copy of the piece
 * list. Every replacement goes through one routine that updates pieces, piece offsets and line
 * starts together, and lookups binary-search those two sorted tables. A revision counter with a
 * ring of recent edit positions lets callers find how much of the start of the text is untouched.
 */
#include "textbox/TextBuffer.h"

#include "textbox/Columns.h"
#include "textbox/LargeText.h"

#include <algorithm>
#include <memory>

namespace TextControl {
namespace {

constexpr char16_t CR = 13;
constexpr char16_t LF = 10;

} // namespace

// Typed and small inserted text goes into blocks of this many characters.
constexpr qsizetype BlockSize = 64 * 1024;
// From this length on an inserted string is kept by sharing it instead of copying it.
constexpr qsizetype ShareFrom = 4096;

TextBuffer::TextBuffer() : m_state(std::make_shared<State>()) {
    // Even an empty text has one line starting at 0. The edit code relies on this entry, as it
    // begins its search one past it.
    m_lineStarts.push_back(0);
}

void TextBuffer::setText(const QString& text) {
    setText(TextSnapshot(text));
}

void TextBuffer::setText(const TextSnapshot& text) {
    takeText(text);
    rebuildLineStarts();
}

void TextBuffer::setText(const QString& text, LineIndex&& lines) {
    takeText(TextSnapshot(text));
    // The length tested is that of the new text, so takeText has to run first. An index that does
    // not fit is dropped and the lines are counted afresh.
    if (lines.fits(length()))
        adopt(std::move(lines));
    else
        rebuildLineStarts();
}

void TextBuffer::takeText(const TextSnapshot& text) {
    // Shared with the snapshot; the first edit copies the piece list.
    m_state = text.m_d ? std::const_pointer_cast<State>(text.m_d) : std::make_shared<State>();
    m_handedOut = bool(text.m_d);
    // Typing must not go on in a block that the adopted state may share with others, so the next
    // copied insertion allocates its own.
    m_tail = nullptr;
    m_tailUsed = m_tailCapacity = 0;
    m_pieceOffsets.clear();
    rebuildOffsets(0);
    // The whole text counts as changed, so unchangedBefore gives 0 for any earlier revision.
    noteEdit(0);
}

void TextBuffer::rebuildLineStarts() {
    std::vector<QStringView> parts;
    parts.reserve(pieces().size());
    for (const Piece& p : pieces())
        parts.emplace_back(p.data, p.length);
    adopt(IndexLines(parts));
}

void TextBuffer::adopt(LineIndex&& lines) {
    m_lineStarts = std::move(lines.starts);
    m_longest = lines.longest;
}

// Copies the piece list and the pointers to the stores, not the characters, so m_tail stays valid.
// It must run before anything in m_state is changed, or a snapshot of that state would change too.
void TextBuffer::detach() {
    if (!m_handedOut)
        return;
    m_state = std::make_shared<State>(*m_state);
    m_handedOut = false;
}

// Returns where the inserted characters now lie for good. The store is added to m_state, so the
// caller must have detached.
const char16_t* TextBuffer::store(QStringView inserted, const QString* whole) {
    const qsizetype k = inserted.size();
    // A string that owns its characters can be shared; one over foreign memory cannot.
    if (whole && k >= ShareFrom && whole->data_ptr().isMutable()) {
        auto s = std::make_shared<Store>();
        s->shared = *whole;
        // The pointer is taken from the stored copy, whose reference keeps the characters alive
        // even if the caller later changes or drops its own string.
        const char16_t* at = reinterpret_cast<const char16_t*>(s->shared.constData());
        m_state->stores.push_back(std::move(s));
        return at;
    }
    if (!m_tail || m_tailCapacity - m_tailUsed < k) {
        auto s = std::make_shared<Store>();
        // An insertion larger than a block gets one of exactly its size: 70,000 units make a block
        // of 70,000, which is then full. Whatever room the previous block had is given up.
        m_tailCapacity = std::max(BlockSize, k);
        s->block = std::make_unique_for_overwrite<char16_t[]>(size_t(m_tailCapacity));
        s->blockLength = m_tailCapacity;
        m_tail = s->block.get();
        m_tailUsed = 0;
        m_state->stores.push_back(std::move(s));
    }
    char16_t* at = m_tail + m_tailUsed;
    std::copy_n(inserted.utf16(), k, at);
    m_tailUsed += k;
    return at;
}

qsizetype TextBuffer::longestLine() const {
    // Edits set the value to -1, and the work is done only when someone asks, not at each
    // keystroke.
    if (m_longest < 0)
        m_longest = LongestLine(m_lineStarts, length());
    return m_longest;
}

QString TextBuffer::text() const {
    // A view that never leaves this call: the state is not handed out.
    return TextSnapshot(m_state).toString(); // shared, not copied, while it is one whole string
}

// Finds the last piece starting at or before pos. With offsets 0, 5 and 9, position 4 gives piece
// 0, 5 gives 1, and 9 or more gives 2. An empty list also gives 0, so callers that may meet one
// must check the index.
size_t TextBuffer::pieceAt(qsizetype pos) const {
    auto it = std::upper_bound(m_pieceOffsets.begin(), m_pieceOffsets.end(), pos);
    return it == m_pieceOffsets.begin() ? 0 : size_t(it - m_pieceOffsets.begin() - 1);
}

QChar TextBuffer::at(qsizetype pos) const {
    Q_ASSERT(pos >= 0 && pos < length());
    const size_t i = pieceAt(pos);
    return data(pieces()[i])[pos - m_pieceOffsets[i]];
}

void TextBuffer::appendTo(QString& out, qsizetype pos, qsizetype n) const {
    pos = std::clamp<qsizetype>(pos, 0, length());
    n = std::clamp<qsizetype>(n, 0, length() - pos);
    const auto& ps = pieces();
    for (size_t i = pieceAt(pos); n > 0 && i < ps.size(); ++i) {
        const Piece& p = ps[i];
        const qsizetype skip = pos - m_pieceOffsets[i];
        const qsizetype take = std::min(n, p.length - skip);
        out.append(data(p) + skip, take);
        pos += take;
        n -= take;
    }
}

QStringView TextBuffer::contiguous(qsizetype pos, qsizetype n) const {
    // Comparing n with length() - pos avoids the sum pos + n, which could overflow. A range that
    // crosses a piece border also gets an empty view, even though its text exists.
    if (pos < 0 || n <= 0 || n > length() - pos)
        return {};
    const size_t i = pieceAt(pos);
    const qsizetype offset = pos - m_pieceOffsets[i];
    if (n > pieces()[i].length - offset)
        return {};
    return QStringView(data(pieces()[i]) + offset, n);
}

QString TextBuffer::mid(qsizetype pos, qsizetype n) const {
    pos = std::clamp<qsizetype>(pos, 0, length());
    n = std::clamp<qsizetype>(n, 0, length() - pos);
    if (pos == 0 && n == length())
        return text(); // shared when unedited
    QString out = ReservedText(n);
    appendTo(out, pos, n);
    return out;
}

bool TextBuffer::equals(const QString& other) const {
    if (other.size() != length())
        return false;
    const auto& ps = pieces();
    if (ps.size() == 1 && ps[0].data == reinterpret_cast<const char16_t*>(other.utf16()))
        return true; // the very string this text shares
    return TextSnapshot(m_state) == QStringView(other);
}

bool TextBuffer::equals(const TextSnapshot& other) const {
    return TextSnapshot(m_state) == other;
}

qsizetype TextBuffer::indexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs) const {
    // The limit is one past the end so that an empty string is still found at from == length().
    return indexOf(what, from, cs, length() + 1);
}

qsizetype TextBuffer::indexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs,
                              qsizetype before) const {
    const qsizetype m = what.size();
    if (from < 0 || from > length())
        return -1;
    if (m == 0)
        return from < before ? from : -1;
    before = std::min(before, length() - m + 1); // past it no occurrence fits
    if (from >= before)
        return -1;
    const auto& ps = pieces();
    for (size_t i = pieceAt(from); i < ps.size(); ++i) {
        const Piece& p = ps[i];
        const qsizetype off = m_pieceOffsets[i];
        if (off >= before)
            break;
        const qsizetype localFrom = std::max<qsizetype>(0, from - off);
        // A match inside the piece comes before any that runs into the next piece.
        const qsizetype end = std::min(p.length, before - off + m - 1);
        const qsizetype inside = QStringView(data(p), end).indexOf(what, localFrom, cs);
        if (inside >= 0)
            return off + inside;
        if (i + 1 == ps.size())
            break;
        // Earliest start that reaches past this piece. For a piece of 3 units at offset 0 and m 3,
        // starts 1 and 2 remain, and the window covers units 1 to 4. As mid gathers it, a match
        // may span several short pieces.
        const qsizetype crossFrom = std::max(off + localFrom, off + p.length - m + 1);
        const qsizetype crossEnd = std::min(off + p.length, before); // starts before both
        if (crossFrom < crossEnd) {
            const QString window = mid(crossFrom, (crossEnd - crossFrom) + m - 1);
            const qsizetype cross = window.indexOf(what, 0, cs);
            if (cross >= 0 && cross < crossEnd - crossFrom)
                return crossFrom + cross;
        }
    }
    return -1;
}

void TextBuffer::rebuildOffsets(size_t from) {
    const auto& ps = pieces();
    m_pieceOffsets.resize(ps.size());
    // Entries before from must still be right, since the sum continues from the last of them.
    qsizetype off = from == 0 ? 0 : m_pieceOffsets[from - 1] + ps[from - 1].length;
    for (size_t i = from; i < ps.size(); ++i) {
        m_pieceOffsets[i] = off;
        off += ps[i].length;
    }
}

void TextBuffer::replace(qsizetype pos, qsizetype removed, QStringView inserted) {
    replaceImpl(pos, removed, inserted, nullptr);
}

void TextBuffer::replace(qsizetype pos, qsizetype removed, const QString& inserted) {
    replaceImpl(pos, removed, inserted, &inserted);
}

void TextBuffer::replaceImpl(qsizetype pos, qsizetype removed, QStringView inserted,
                             const QString* whole) {
    const qsizetype oldLength = length();
    pos = std::clamp<qsizetype>(pos, 0, oldLength);
    removed = std::clamp<qsizetype>(removed, 0, oldLength - pos);
    const qsizetype k = inserted.size();
    // An edit that does nothing leaves the revision and any shared state alone.
    if (removed == 0 && k == 0)
        return;
    noteEdit(pos);
    // Has to come before the reference to the pieces is taken, because it may put another state in
    // m_state.
    detach();
    m_longest = -1; // found again when asked
    auto& ps = pieces();

    // --- pieces
    size_t first = pos < oldLength ? pieceAt(pos) : ps.size(); // first piece touched
    bool merged = false;
    // Typing: text inserted right after the last insertion extends that piece, while its block
    // has room.
    if (removed == 0 && pos > 0 && m_tailUsed > 0 && k <= m_tailCapacity - m_tailUsed) {
        const size_t prev = pieceAt(pos - 1);
        Piece& p = ps[prev];
        // The piece must end both at pos and at the very spot where the next copied unit goes;
        // otherwise lengthening it would take in foreign characters.
        if (m_pieceOffsets[prev] + p.length == pos && p.data + p.length == m_tail + m_tailUsed) {
            // Passing no whole string forces a copy even for a long one, as sharing would put the
            // characters somewhere else than behind this piece.
            store(inserted, nullptr);
            p.length += k;
            merged = true;
            first = prev;
        }
    }
    if (!merged) {
        // The touched pieces become up to three: what is left before, the new text, and what is
        // left after. Replacing 1 unit at 5 in a piece of 11 gives lengths 5, 1 and 5. Empty parts
        // are left out; pairsIn reads the first and last unit of each part and needs them
        // non-empty.
        std::vector<Piece> replacement;
        size_t last = first; // one past the last piece replaced
        if (first < ps.size()) {
            const Piece head = ps[first];
            const qsizetype headLen = pos - m_pieceOffsets[first];
            if (headLen > 0)
                replacement.push_back({head.data, headLen});
            // Find the piece holding the end of the removed range.
            const qsizetype endPos = pos + removed;
            last = first;
            while (last < ps.size() && m_pieceOffsets[last] + ps[last].length <= endPos)
                ++last;
            if (k > 0)
                replacement.push_back({store(inserted, whole), k});
            if (last < ps.size()) {
                const Piece tail = ps[last];
                const qsizetype cut = endPos - m_pieceOffsets[last];
                if (tail.length - cut > 0)
                    replacement.push_back({tail.data + cut, tail.length - cut});
                ++last;
            }
        } else if (k > 0) {
            replacement.push_back({store(inserted, whole), k});
        }
        // Only the list shrinks. Removed characters stay in their store, where a snapshot may
        // still refer to them.
        ps.erase(ps.begin() + qsizetype(first), ps.begin() + qsizetype(last));
        ps.insert(ps.begin() + qsizetype(first), replacement.begin(), replacement.end());
    }
    // From here on length() and, once the offsets are rebuilt, at() describe the edited text,
    // which the line start code below depends on.
    m_state->length += k - removed;
    rebuildOffsets(first);

    // --- line starts: only starts in [pos, pos + removed] depend on the edit; later ones move.
    const qsizetype delta = k - removed;
    // The search skips the first entry, so the start at 0 is never erased.
    auto lo = std::lower_bound(m_lineStarts.begin() + 1, m_lineStarts.end(), quint32(pos));
    auto hi = std::upper_bound(lo, m_lineStarts.end(), quint32(pos + removed));
    for (auto it = hi; it != m_lineStarts.end(); ++it)
        *it = quint32(qsizetype(*it) + delta);
    LineStarts fresh;
    // Whether a line starts at pos depends on the units on both sides. Deleting x from "a\rx\nb"
    // joins CR and LF: starts 0, 2, 4 become 0, 3. Putting x back splits them and restores the
    // start at 2.
    if (pos >= 1) {
        const char16_t c = at(pos - 1).unicode();
        const char16_t succ =
            k > 0 ? inserted[0].unicode() : (pos < length() ? at(pos).unicode() : char16_t(0));
        if (c == LF || (c == CR && succ != LF))
            fresh.push_back(quint32(pos));
    }
    AppendLineStarts(inserted, pos, pos + k < length() ? at(pos + k).unicode() : char16_t(0),
                     fresh);
    // The new starts go in where the old ones were, with pos ahead of those inside the insertion,
    // which keeps the table sorted for the binary searches.
    const auto where = m_lineStarts.erase(lo, hi);
    m_lineStarts.insert(where, fresh.begin(), fresh.end());
}

void TextBuffer::noteEdit(qsizetype pos) {
    ++m_revision;
    m_recentEdits[m_revision % m_recentEdits.size()] = pos;
}

qsizetype TextBuffer::unchangedBefore(quint64 revision) const {
    // Beyond the ring's size the oldest slots have been overwritten, so nothing can be promised.
    // An unknown later revision also gives 0.
    if (revision > m_revision || m_revision - revision > m_recentEdits.size())
        return 0;
    qsizetype unchanged = length();
    // The smallest edit position bounds the common start: edits at 40 and then 12 leave 12 units
    // unchanged. With no edit since, the result is the full length.
    for (quint64 r = revision + 1; r <= m_revision; ++r)
        unchanged = std::min(unchanged, m_recentEdits[r % m_recentEdits.size()]);
    return unchanged;
}

qsizetype TextBuffer::pairsIn(qsizetype from, qsizetype to, qsizetype (*count)(QStringView),
                              bool (*isPair)(char16_t, char16_t)) const {
    from = std::clamp<qsizetype>(from, 0, length());
    to = std::clamp<qsizetype>(to, from, length());
    const auto& ps = pieces();
    qsizetype pairs = 0;
    char16_t before = 0; // the unit before this piece's part, within the range
    for (size_t i = pieceAt(from); from < to && i < ps.size(); ++i) {
        const qsizetype skip = from - m_pieceOffsets[i];
        const qsizetype take = std::min(to - from, ps[i].length - skip);
        const char16_t* d = ps[i].data + skip;
        // The counter sees one piece at a time and would miss a pair split over a border, so that
        // one is tested here. As before starts at 0, a unit outside the range never forms a pair.
        pairs += isPair(before, d[0]);
        pairs += count(QStringView(d, take));
        before = d[take - 1];
        from += take;
    }
    return pairs;
}

qsizetype TextBuffer::surrogatePairs(qsizetype from, qsizetype to) const {
    return pairsIn(from, to, SurrogatePairs, [](char16_t a, char16_t b) {
        return QChar::isHighSurrogate(a) && QChar::isLowSurrogate(b);
    });
}

qsizetype TextBuffer::characterPairs(qsizetype from, qsizetype to) const {
    // This test has to agree with CharacterPairs on what a pair is, or the count would vary with
    // where the pieces happen to split.
    return pairsIn(from, to, CharacterPairs, [](char16_t a, char16_t b) {
        return (QChar::isHighSurrogate(a) && QChar::isLowSurrogate(b)) ||
               (a == u'\r' && b == u'\n');
    });
}

// The end includes the line break, being the start of the next line; the last line ends with the
// text.
qsizetype TextBuffer::lineEnd(qsizetype line) const {
    return line + 1 < lineCount() ? qsizetype(m_lineStarts[size_t(line + 1)]) : length();
}

qsizetype TextBuffer::lineContentEnd(qsizetype line) const {
    const qsizetype end = lineEnd(line);
    // The last line has no break to strip. Every other line ends in one, of two units for CR LF
    // and one otherwise: "ab\r\n" and "ab\n" both give 2.
    if (line + 1 >= lineCount())
        return end;
    if (at(end - 1) == QChar(LF) && end - 2 >= lineStart(line) && at(end - 2) == QChar(CR))
        return end - 2;
    return end - 1;
}

qsizetype TextBuffer::lineOf(qsizetype pos) const {
    auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), quint32(pos));
    return qsizetype(it - m_lineStarts.begin()) - 1;
}

} // namespace TextControl
