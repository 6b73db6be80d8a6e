#pragma once

#include "textbox/TextSnapshot.h"

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace TextControl {
class CaseInsensitiveMatcher;
}

// What the Replace dialog searches for: a text or a regular expression, with its options,
// matched against a snapshot of a document's text.
//
// A plain text is searched where the snapshot's pieces lie, without copying them. A regular
// expression is matched (PCRE2, through QRegularExpression) against the text as one string: the
// snapshot's own when it is one piece, else one copy. `^` and `$` match at every line break the
// window shows (CR LF, a lone CR, a lone LF), and `.` matches neither CR nor LF. Every search
// of one keeps the same rule: it never begins between the CR and the LF of a line break, no
// empty match lies there or after a line break that ends the text, and a match that is not
// empty (`\n` at the LF of a CR LF) is found where it lies.
namespace Search {

struct Options {
    bool matchCase = false;
    // A match must not have a letter, digit or underscore on either side. A regular
    // expression is compiled as typed; a match that fails this is passed over and the search
    // goes on one character after its start.
    bool wholeWord = false;
    bool regularExpression = false;
};

struct Match {
    qsizetype start = -1;
    qsizetype length = 0;
};

enum class Outcome {
    Found,
    NotFound,
    // The regular expression reached the engine's match limit: whether it matches is unknown.
    TooComplex,
    Cancelled,
};

struct Result {
    Outcome outcome = Outcome::NotFound;
    Match match;
};

class Pattern {
public:
    Pattern(const QString& what, Options options);

    const QString& text() const { return m_what; }
    Options options() const { return m_options; }
    // An empty search text, or an invalid regular expression: nothing can match.
    bool isUsable() const { return m_error.isEmpty() && !m_what.isEmpty(); }
    // Why a regular expression is invalid, naming it; empty otherwise.
    const QString& error() const { return m_error; }

    // The first match that begins in [from, before).
    Result next(const TextControl::TextSnapshot& text, qsizetype from,
                qsizetype before = -1) const;
    // The last match that begins in [from, before). For a regular expression: the last of the
    // matches every() makes from the text's start, the one a forward search makes there;
    // `progress` hears now and then how far those have come (of `before`) and returns false to
    // stop, which gives Cancelled.
    Result previous(const TextControl::TextSnapshot& text, qsizetype before, qsizetype from = 0,
                    const std::function<bool(qint64, qint64)>& progress = {}) const;
    // Where a search goes on from the selection [start, start + length): one character after
    // its start when it is the match found there (as after a hit), else at its end.
    qsizetype goOnFrom(const TextControl::TextSnapshot& text, qsizetype start,
                       qsizetype length) const;
    // The first match from there.
    Result nextAfterSelection(const TextControl::TextSnapshot& text, qsizetype start,
                              qsizetype length) const;
    // The match that begins exactly at `start`, if any.
    Result at(const TextControl::TextSnapshot& text, qsizetype start) const;
    // The replacement for the match that is exactly [start, start + length), or nothing when
    // that is not the match found there.
    std::optional<QString> replacementAt(const TextControl::TextSnapshot& text, qsizetype start,
                                         qsizetype length, const QString& with) const;

    // Every match in [from, to), left to right, each search going on after the match before it,
    // as Replace All replaces them. A regular expression sees only that range. `visit` gets
    // each match, with its groups for a regular expression (else null); it returns false to
    // stop, which gives Cancelled.
    using Visit = std::function<bool(const Match&, const QRegularExpressionMatch*)>;
    Outcome every(const TextControl::TextSnapshot& text, qsizetype from, qsizetype to,
                  const Visit& visit) const;

    // Every match in [from, to) replaced by replacement(with), as every() finds them, into the
    // whole new text. `progress` hears how far it has gone (done of total characters) and
    // returns false to stop. A text that would grow past `maxLength` is not built.
    struct Replaced {
        Outcome outcome = Outcome::NotFound;
        QString text;
        qsizetype count = 0;
        qsizetype rangeLength = 0; // what [from, to) has become
        bool tooLong = false;
    };
    Replaced replaceEvery(const TextControl::TextSnapshot& text, qsizetype from, qsizetype to,
                          const QString& with, qsizetype maxLength,
                          const std::function<bool(qint64, qint64)>& progress) const;

    // For a plain search text only: the matches that begin in [from, to), each search going on
    // after the match before it as in every(), but seeing the whole text around them. Texts cut
    // into parts can so be searched in parallel.
    Outcome startingIn(const TextControl::TextSnapshot& text, qsizetype from, qsizetype to,
                       const Visit& visit) const;

    // The replacement for one match: for a regular expression `\` or `$` with digits gives the
    // group of all those digits (`$10` is group 10), `${1}` group 1, `\\` and `$$` a literal `\`
    // and `$`; a plain replacement is used as it is.
    QString replacement(const QString& with, const QRegularExpressionMatch* groups) const;
    // Why `with` cannot be used: it names a group the regular expression lacks. Empty if it can.
    QString replacementError(const QString& with) const;

private:
    // every() for a regular expression, over the range's text as one string.
    Outcome everyIn(const QString& subject, qsizetype offset, const Visit& visit) const;
    void appendReplacement(QString& out, const QString& with,
                           const QRegularExpressionMatch& groups) const;

    QString m_what;
    Options m_options;
    QString m_error;
    QRegularExpression m_re;
    bool m_lineBound = false;    // the regular expression never matches a line break
    bool m_wordBoundary = false; // it has `\b` or `\B`
    std::shared_ptr<const TextControl::CaseInsensitiveMatcher> m_matcher; // plain, Match Case off
};

// The text as one string for a regular expression: shared with the snapshot when it is one
// piece. A lone surrogate, which the engine refuses, is read as U+FFFD, keeping every position.
QString Subject(const TextControl::TextSnapshot& text, qsizetype from, qsizetype to);

} // namespace Search
