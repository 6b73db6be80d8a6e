#pragma once

#include "textbox/TextDifference.h"
#include "textbox/TextSnapshot.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringView>

#include <vector>

// Where earlier states of a text differ from the text as it is now: the characters both keep
// at their start and end left out, found over their pieces. A piece both share is skipped
// unread; pieces in different memory are compared character by character once for all the
// states that hold them, within a budget, past which they count as differing.
class StateDifference {
public:
    explicit StateDifference(const TextControl::TextSnapshot& now);

    // Replacing `removed` characters of `state` at `pos` by `inserted` of the text now gives it.
    TextControl::TextChange of(const TextControl::TextSnapshot& state);

    // Characters compared in all, so far.
    qsizetype compared() const { return m_compared; }

    static constexpr qsizetype Budget = qsizetype(16) << 20;

private:
    struct Known {
        qsizetype same = 0; // characters found the same from the start (or back from the end)
        bool ended = false; // and the next one differs
    };
    using Key = QPair<const void*, const void*>;

    qsizetype head(QStringView x, QStringView y);
    qsizetype tail(QStringView x, QStringView y);

    TextControl::TextSnapshot m_text; // keeps the pieces of m_now
    std::vector<QStringView> m_now;
    qsizetype m_size;
    QHash<Key, Known> m_heads, m_tails;
    qsizetype m_compared = 0;
};

// One line telling where `state` differs from `now` and what it holds there, as `change`
// says: the line's number in the text now (`line`, from 1), a little of the text both share
// before it, and the state's characters in quotes, or what it lacks of the text now.
QString DifferencePreview(const TextControl::TextSnapshot& state,
                          const TextControl::TextSnapshot& now,
                          const TextControl::TextChange& change, qsizetype line,
                          qsizetype lineStart);
