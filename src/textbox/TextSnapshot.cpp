/*
 * Builds a snapshot from a string, joins its pieces back into one string, and compares snapshots
 * chunk by chunk. A null state stands for the empty text, so methods test it before reading
 * pieces.
 */
#include "textbox/TextSnapshot.h"

#include "textbox/LargeText.h"

#include <algorithm>
#include <iterator>

namespace TextControl {

TextSnapshot::TextSnapshot(const QString& text) {
    // Returning here keeps the rule that no piece is empty.
    if (text.isEmpty())
        return;
    auto d = std::make_shared<State>();
    auto store = std::make_shared<Store>();
    store->shared = text;
    // The pointer comes from the store's own string, which keeps the characters alive as long as
    // the state does.
    d->pieces.push_back(
        {reinterpret_cast<const char16_t*>(store->shared.constData()), text.size()});
    d->length = text.size();
    d->stores.push_back(std::move(store));
    m_d = std::move(d);
}

QString TextSnapshot::toString() const {
    if (!m_d)
        return QString();
    if (m_d->pieces.size() == 1) {
        const Piece& p = m_d->pieces.front();
        // Both address and length must match: a piece covering only part of a string has to be
        // copied.
        for (const auto& s : m_d->stores) // one of the few stores holds it
            if (reinterpret_cast<const char16_t*>(s->shared.constData()) == p.data &&
                s->shared.size() == p.length)
                return s->shared;
    }
    // Left unfilled because the pieces' lengths add up to exactly this length.
    QString out(m_d->length, Qt::Uninitialized);
    AdviseLargePages(out.data(), size_t(out.size()) * sizeof(QChar));
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (const Piece& p : m_d->pieces)
        to = std::copy_n(p.data, p.length, to);
    return out;
}

qsizetype TextSnapshot::listBytes() const {
    if (!m_d)
        return 0;
    return qsizetype(sizeof(State) + m_d->pieces.capacity() * sizeof(Piece) +
                     m_d->stores.capacity() * sizeof(m_d->stores.front()));
}

namespace {

// Compares two texts given as sequences of chunks, without joining either.
template <class A, class B> bool sameChunks(const A& a, const B& b) {
    auto ia = std::begin(a);
    auto ib = std::begin(b);
    QStringView ca, cb;
    for (;;) {
        while (ca.isEmpty() && ia != std::end(a))
            ca = *ia, ++ia;
        while (cb.isEmpty() && ib != std::end(b))
            cb = *ib, ++ib;
        if (ca.isEmpty() || cb.isEmpty())
            return ca.isEmpty() && cb.isEmpty();
        // Only the shorter front is compared: "ab","cd" against "abc","d" goes in steps of 2, 1
        // and 1.
        const qsizetype n = std::min(ca.size(), cb.size());
        if (ca.first(n) != cb.first(n))
            return false;
        ca = ca.sliced(n);
        cb = cb.sliced(n);
    }
}

} // namespace

bool operator==(const TextSnapshot& a, const TextSnapshot& b) {
    // Also settles two null states.
    if (a.m_d == b.m_d)
        return true;
    if (a.size() != b.size())
        return false;
    return sameChunks(a, b);
}

bool operator==(const TextSnapshot& a, QStringView b) {
    if (a.size() != b.size())
        return false;
    const QStringView whole[1] = {b};
    return sameChunks(a, whole);
}

} // namespace TextControl
