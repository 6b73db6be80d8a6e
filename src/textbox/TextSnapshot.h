#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace TextControl {

class TextBuffer;

// An immutable view of a text as it was at one moment. Taking or copying one costs no copy of
// the text: it shares the pieces of the buffer it came from, and the buffer copies its piece
// list (never the characters) on its next edit. The characters live in stores that are only ever
// appended to, so a snapshot may be read on another thread while the buffer goes on changing.
class TextSnapshot {
    struct Piece {
        const char16_t* data;
        qsizetype length;
    };
    // A store of characters: a string the buffer was given (shared with its owner), or a block
    // that inserted characters are appended to.
    struct Store {
        QString shared;
        std::unique_ptr<char16_t[]> block;
        qsizetype blockLength = 0;
        qsizetype bytes() const {
            return (shared.capacity() + blockLength) * qsizetype(sizeof(char16_t));
        }
    };
    struct State {
        std::vector<Piece> pieces; // none empty
        qsizetype length = 0;
        std::vector<std::shared_ptr<const Store>> stores; // keep the pieces' characters alive
    };

public:
    // The empty text.
    TextSnapshot() = default;
    // The text of a string, shared with it.
    TextSnapshot(const QString& text); // NOLINT(google-explicit-constructor): a cheap view

    qsizetype size() const { return m_d ? m_d->length : 0; }
    bool isEmpty() const { return size() == 0; }
    void clear() { m_d.reset(); }
    // The whole text as one string; shared, not copied, when it is one string already.
    QString toString() const;

    // The text in pieces, in order, none empty: `for (QStringView chunk : snapshot)`.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QStringView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = QStringView;
        explicit const_iterator(const Piece* p) : m_p(p) {}
        QStringView operator*() const { return QStringView(m_p->data, m_p->length); }
        const_iterator& operator++() {
            ++m_p;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_p == o.m_p; }
        bool operator!=(const const_iterator& o) const { return m_p != o.m_p; }

    private:
        const Piece* m_p;
    };
    const_iterator begin() const { return const_iterator(m_d ? m_d->pieces.data() : nullptr); }
    const_iterator end() const {
        return const_iterator(m_d ? m_d->pieces.data() + m_d->pieces.size() : nullptr);
    }

    // The very same snapshot (or a copy of it): the same piece list, so the same text, told
    // without reading it.
    bool sharesStateWith(const TextSnapshot& other) const { return m_d == other.m_d; }

    // What keeping this snapshot holds in memory: the bytes of its own piece list, and each
    // store of characters it shares, as `f(identity, bytes)`. A store two snapshots share has
    // the same identity in both.
    qsizetype listBytes() const;
    template <class F> void forEachStore(F&& f) const {
        if (m_d)
            for (const auto& s : m_d->stores)
                f(static_cast<const void*>(s.get()), s->bytes());
    }

    // The same characters.
    friend bool operator==(const TextSnapshot& a, const TextSnapshot& b);
    friend bool operator==(const TextSnapshot& a, QStringView b);
    friend bool operator==(const TextSnapshot& a, const QString& b) { return a == QStringView(b); }

private:
    friend class TextBuffer;
    explicit TextSnapshot(std::shared_ptr<const State> d) : m_d(std::move(d)) {}

    std::shared_ptr<const State> m_d;
};

} // namespace TextControl
