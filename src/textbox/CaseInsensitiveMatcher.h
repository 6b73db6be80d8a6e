#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace TextControl {

// Finds a text ignoring letter case, with exactly the matches of QStringView::indexOf with
// Qt::CaseInsensitive, but fast on long texts with many matches: it looks for the case forms of
// the first two characters of the search text, several positions at a time, and compares the
// whole search text only where both fit. Search texts where that cannot be done (one character,
// a surrogate among the first two, a character with more than four case forms) are searched
// with QStringView::indexOf itself (QStringMatcher differs from it on lone surrogates).
class CaseInsensitiveMatcher {
public:
    explicit CaseInsensitiveMatcher(QStringView what);

    // The first match that begins at or after `from`, or -1.
    qsizetype indexIn(QStringView text, qsizetype from) const;

private:
    using Forms = std::array<char16_t, 4>;
    // Every character that equals `c` ignoring case, repeated to fill four; nothing for more.
    static std::optional<Forms> caseForms(QChar c);

    QString m_what;
    bool m_fallback = false;
    Forms m_first{};
    Forms m_second{};
};

} // namespace TextControl
