#pragma once

#include <QStringView>

#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace TextControl {

// An allocator whose elements are not cleared when they are made: an index is written once, in
// order, and its room is not touched before that.
template <class T> struct UninitializedAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U> UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Where lines start. 32 bits are enough: the text control holds fewer than 2^31 characters. Half
// the memory of 64-bit offsets, and half the pages to touch when a large text is indexed.
using LineStarts = std::vector<quint32, UninitializedAllocator<quint32>>;

// Where the lines of a text start, and which of them is the longest. A line ends after a CR LF
// pair, after a CR not followed by LF, and after a LF; a text that ends with a break has an
// empty last line, so the index of a text always holds 0 and one start per break.
struct LineIndex {
    LineStarts starts;
    // The first of the lines with the most characters, its break included.
    qsizetype longest = 0;
    // The length of the text the index was made for; -1 for none.
    qsizetype length = -1;

    // Whether this is an index of a text of `textLength` characters.
    bool fits(qsizetype textLength) const {
        return length == textLength && !starts.empty() && starts.front() == 0;
    }
};

// Builds the index of a text whose characters are made in order, one break at a time, so that
// a reader that makes the characters needs no second pass over them.
class LineIndexBuilder {
public:
    // Adds line starts through a pointer of its own, so that a decoding loop keeps all it needs
    // in registers: writer(n) gives room for n more starts, and take() keeps what it added.
    struct Writer {
        quint32* begin;
        quint32* at;
        qsizetype last;
        qsizetype longest;
        qsizetype longestLength;

        // A line starts at `start`, past the last one added.
        void add(qsizetype start) {
            const qsizetype length = start - last;
            if (length > longestLength) {
                longestLength = length;
                longest = (at - begin) - 1;
            }
            *at++ = quint32(start);
            last = start;
        }
    };

    LineIndexBuilder() : m_starts(1, 0) {}

    Writer writer(qsizetype most) {
        if (m_used + most > qsizetype(m_starts.size()))
            grow(m_used + most);
        return {m_starts.data(), m_starts.data() + m_used, m_last, m_longest, m_longestLength};
    }
    void take(const Writer& w) {
        m_used = w.at - w.begin;
        m_last = w.last;
        m_longest = w.longest;
        m_longestLength = w.longestLength;
    }
    void add(qsizetype start) {
        Writer w = writer(1);
        w.add(start);
        take(w);
    }
    qsizetype lines() const { return m_used; }
    qsizetype room() const { return qsizetype(m_starts.size()); }
    // Forgets the lines added, keeping the room.
    void restart() {
        m_used = 1;
        m_last = m_longest = 0;
        m_longestLength = -1;
    }
    // Room for `lines` in all, their memory in large pages where the system has them.
    void reserve(qsizetype lines);
    // The index of the whole text, which has `length` characters; the builder starts over.
    LineIndex finish(qsizetype length);

private:
    void grow(qsizetype lines);

    LineStarts m_starts; // [0, m_used) written, the rest room not yet cleared
    qsizetype m_used = 1;
    qsizetype m_last = 0;
    qsizetype m_longest = 0;
    qsizetype m_longestLength = -1;
};

// The index of the text made of `parts` in turn; a long text is indexed on the pool's threads,
// in stretches side by side.
LineIndex IndexLines(std::span<const QStringView> parts);
LineIndex IndexLines(QStringView text);

// Appends to `out` the line starts that the characters of `v` make; `v` begins at text position
// `base` and `next` is the character after it (0 at the end of the text), which tells whether
// a CR at its end is lone.
void AppendLineStarts(QStringView v, qsizetype base, char16_t next, LineStarts& out);

// The first of the lines with the most characters in an index of a text of `length`.
qsizetype LongestLine(std::span<const quint32> starts, qsizetype length);

} // namespace TextControl
