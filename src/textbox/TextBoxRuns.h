// What the parts of TextBox that measure and paint share: the cutting of a line into runs, the
// walk along a line's runs, and the constants of the layout. Private to the control's own files.
#pragma once

#include "textbox/BidiRuns.h"
#include "textbox/TextBox.h"
#include "textbox/VisualRuns.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace TextControl {
namespace TextBoxLayout {

inline constexpr char16_t CR = 13;
inline constexpr char16_t LF = 10;
inline constexpr double Margin = 3;         // pixels left of the text and right of the widest line
inline constexpr qsizetype RunLength = 256; // a run is measured and drawn in one piece
inline constexpr qsizetype LongLineLength = 4096;
inline constexpr qsizetype CheckpointEvery = 2048;
inline constexpr qsizetype FetchBlock = 4096;
inline constexpr qsizetype WordWindow =
    1024; // how far word and grapheme steps look around the caret

// True when a run may end between `before` and `c`: after a space and before a character that
// starts a cluster. Letters either side of a space never join, so a cut there keeps a
// right-to-left word whole and joined.
inline bool cutsAfterSpace(char16_t before, char16_t c) {
    return before == u' ' && !QChar::isSurrogate(c) && !QChar::isMark(c) && c != 0x200C &&
           c != 0x200D && !(c >= 0xFF9E && c <= 0xFF9F);
}

// Adds to `w` the advances of the printable ASCII characters from p[j] up to `limit`; gives
// where they end. Kept apart so that the sum stays in a register.
[[gnu::noinline]] qsizetype sumAscii(const char16_t* p, qsizetype j, qsizetype limit,
                                     const float* advances, double& w);

} // namespace TextBoxLayout

struct TextBox::Run {
    enum Kind { Text, Tab, Control };
    qsizetype rel; // start, relative to the line's start
    qsizetype len;
    double x;
    double width;
    Kind kind;
    bool simple;
    QStringView text; // valid until the walker moves on
    // In long lines, a text run holding right-to-left text has its own bidirectional layout,
    // which gives its width, carets, hits and drawing.
    std::shared_ptr<const BidiLine> bidi = {};

    // True when the run's logical end is drawn at its right edge, as in any left-to-right
    // run. A position between two runs is drawn at the first's right edge when it is, else
    // where the second draws its start.
    bool endsAtRight() const { return !bidi || std::abs(bidi->x(len) - width) < 0.5; }
};

// Cuts a line into runs: a tab or a control is a run of its own; other characters form runs of
// about RunLength, cut only between two simple characters or after a space, so that no cluster
// is split. The text is fetched from the buffer in blocks, so a long line is never copied whole.
// Given `bidiRuns`, a run holding right-to-left text is laid out with its own layout from it.
class TextBox::RunWalker {
public:
    RunWalker(const TextBuffer& b, const TextMetrics& m, qsizetype lineStart, qsizetype length,
              Checkpoint from, const BidiRuns* bidiRuns = nullptr)
        : m_b(b), m_m(m), m_bidiRuns(bidiRuns), m_start(lineStart), m_len(length),
          m_rel(from.rel), m_x(from.x), m_bufRel(from.rel) {}
    // For a line drawn in visual order (VisualRuns), reading in the given direction: runs are
    // also cut where an embedded stretch of the other direction begins and ends, and laid out
    // in the line's direction.
    RunWalker(const TextBuffer& b, const TextMetrics& m, qsizetype lineStart, qsizetype length,
              Checkpoint from, const BidiRuns* bidiRuns, bool rightToLeft)
        : RunWalker(b, m, lineStart, length, from, bidiRuns) {
        m_lineRtl = rightToLeft;
    }

    double x() const { return m_x; }
    qsizetype rel() const { return m_rel; }

    bool next(Run& r) {
        using namespace TextBoxLayout;
        if (m_rel >= m_len)
            return false;
        const char16_t first = ch(m_rel);
        if (first == u'\t' || TextMetrics::isControl(first)) {
            const bool tab = first == u'\t';
            const double w = tab ? m_m.nextTabStop(m_x) - m_x : m_m.controlWidth(first);
            r = {m_rel, 1, m_x, w, tab ? Run::Tab : Run::Control, false, view(m_rel, 1)};
            m_x += w;
            ++m_rel;
            return true;
        }
        qsizetype j = m_rel;
        bool simple = true;
        double w = 0;
        bool cut = false;
        if (m_lineRtl) {
            j = scanInDirection(*m_lineRtl, simple, w);
            cut = true;
        }
        while (!cut && j < m_len) {
            (void)ch(j); // fetches the block holding j; the loop below reads it directly
            const char16_t* p = reinterpret_cast<const char16_t*>(m_buf.constData()) - m_bufRel;
            const qsizetype stop = std::min(m_len, m_bufRel + m_buf.size());
            for (; j < stop; ++j) {
                const char16_t c = p[j];
                // Printable ASCII, most of any text: simple, and summed in a tight loop.
                if (c >= 0x20 && c < 0x7F && j - m_rel < RunLength) {
                    const qsizetype limit = std::min(stop, m_rel + RunLength);
                    j = sumAscii(p, j, limit, m_m.asciiAdvances(), w) - 1; // ++j follows
                    continue;
                }
                if (c == u'\t' || TextMetrics::isControl(c)) {
                    cut = true;
                    break;
                }
                const qsizetype n = j - m_rel;
                if (n >= RunLength) {
                    if ((TextMetrics::isSimple(p[j - 1]) && TextMetrics::isSimple(c)) ||
                        cutsAfterSpace(p[j - 1], c)) {
                        cut = true;
                        break;
                    }
                    if (n >= 4 * RunLength && !QChar::isLowSurrogate(c)) {
                        cut = true;
                        break;
                    }
                }
                if (TextMetrics::isSimple(c))
                    w += m_m.advance(c);
                else
                    simple = false;
            }
        }
        const QStringView text = view(m_rel, j - m_rel);
        std::shared_ptr<const BidiLine> bidi;
        if (!simple && m_bidiRuns && BidiLine::holdsRightToLeft(text)) {
            // A run wholly of one direction reads in it; any other in its line's.
            bool rtl = text.isRightToLeft();
            if (m_lineRtl && rtl != *m_lineRtl && !wholly(text, rtl))
                rtl = *m_lineRtl;
            bidi = m_bidiRuns->find(text, m_m, rtl);
            w = bidi->width();
        } else if (!simple) {
            w = m_m.fm().horizontalAdvance(text.toString());
        }
        r = {m_rel, j - m_rel, m_x, w, Run::Text, simple, text, std::move(bidi)};
        m_x += w;
        m_rel = j;
        return true;
    }

private:
    // The character at `rel` and the units it takes.
    char32_t codePoint(qsizetype rel, qsizetype& units) {
        const char16_t c = ch(rel);
        units = 1;
        if (QChar::isHighSurrogate(c) && rel + 1 < m_len && QChar::isLowSurrogate(ch(rel + 1))) {
            units = 2;
            return QChar::surrogateToUcs4(c, ch(rel + 1));
        }
        return c;
    }
    static bool wholly(QStringView text, bool rightToLeft) {
        const Strong other = rightToLeft ? Strong::LeftToRight : Strong::RightToLeft;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (strongDirection(text[i].unicode()) == other)
                return false;
        return true;
    }
    // The end of the text run starting at m_rel in a line read in visual order: as next() cuts,
    // and where a stretch of the other direction begins or ends when it spans runs. A run that
    // starts in such a stretch ends with it; a run of the line's own direction that would be cut
    // inside one ends before it instead, so that each piece of the stretch is a run of its own.
    qsizetype scanInDirection(bool rightToLeft, bool& simple, double& w) {
        using namespace TextBoxLayout;
        const Strong own = rightToLeft ? Strong::RightToLeft : Strong::LeftToRight;
        const Strong other = rightToLeft ? Strong::LeftToRight : Strong::RightToLeft;
        Strong first = Strong::None;
        qsizetype stretch = -1; // where the stretch of the other direction open now began
        qsizetype otherEnd = m_rel; // after the last character of the other direction
        double wStretch = 0, wOtherEnd = 0; // w where they are
        qsizetype j = m_rel;
        while (j < m_len) {
            qsizetype units = 1;
            const char32_t c = codePoint(j, units);
            if (c == u'\t' || (c < 0x10000 && TextMetrics::isControl(char16_t(c))))
                return j;
            const Strong d = strongDirection(c);
            if (first == Strong::None)
                first = d;
            if (first == other && d == own) {
                w = wOtherEnd;
                return otherEnd; // the stretch this run began in ends
            }
            const qsizetype n = j - m_rel;
            const char16_t before = n > 0 ? ch(j - 1) : 0;
            if (n >= RunLength && units == 1 &&
                ((TextMetrics::isSimple(before) && TextMetrics::isSimple(char16_t(c))) ||
                 cutsAfterSpace(before, char16_t(c)) || n >= 4 * RunLength)) {
                // A cut inside a stretch that goes on moves back to where it began.
                if (first == own && stretch > m_rel && nextStrong(j) != own) {
                    w = wStretch;
                    return stretch;
                }
                return j;
            }
            if (d == own) {
                stretch = -1;
            } else if (d == other) {
                if (stretch < 0) {
                    stretch = j;
                    wStretch = w;
                }
            }
            if (units == 1 && TextMetrics::isSimple(char16_t(c)))
                w += m_m.advance(char16_t(c));
            else
                simple = false;
            if (d == other || (otherEnd == j && QChar::isMark(c))) {
                otherEnd = j + units; // a mark stays with its letter
                wOtherEnd = w;
            }
            j += units;
        }
        return j;
    }
    // The direction of the first strong character at or after `rel`, looking a little way.
    Strong nextStrong(qsizetype rel) {
        for (qsizetype i = rel; i < std::min(m_len, rel + 64); ++i)
            if (const Strong s = strongDirection(ch(i)); s != Strong::None)
                return s;
        return Strong::None;
    }
    char16_t ch(qsizetype rel) {
        using TextBoxLayout::FetchBlock;
        if (rel >= m_bufRel + m_buf.size()) {
            // Keep the current run, fetch the next block after it.
            const qsizetype from = m_rel;
            m_buf = m_b.mid(m_start + from, std::max(FetchBlock, rel - from + FetchBlock));
            m_bufRel = from;
        }
        return m_buf.constData()[rel - m_bufRel].unicode();
    }
    QStringView view(qsizetype rel, qsizetype n) const {
        return QStringView(m_buf).mid(rel - m_bufRel, n);
    }

    const TextBuffer& m_b;
    const TextMetrics& m_m;
    const BidiRuns* m_bidiRuns;
    std::optional<bool> m_lineRtl;
    qsizetype m_start;
    qsizetype m_len;
    qsizetype m_rel;
    double m_x;
    QString m_buf;
    qsizetype m_bufRel;
};

template <class Visit> void TextBox::walk(qsizetype line, Checkpoint from, Visit&& visit) const {
    using namespace TextBoxLayout;
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype len = m_buffer.lineContentEnd(line) - start;
    LongLine* ll = len >= LongLineLength ? longLine(line) : nullptr;
    const bool fromStart = from.rel == 0;
    bool simpleNoTab = true;
    RunWalker w(m_buffer, *m_metrics, start, len, from, ll ? &m_bidiRuns : nullptr);
    Run r;
    while (w.next(r)) {
        simpleNoTab = simpleNoTab && r.simple;
        if (ll && r.rel >= ll->checkpoints.back().rel + CheckpointEvery)
            ll->checkpoints.push_back({r.rel, r.x});
        if (!visit(r))
            return;
    }
    if (ll) {
        ll->width = w.x();
        if (fromStart)
            ll->simpleNoTab = simpleNoTab;
    }
}

template <class Visit>
void TextBox::visitRun(qsizetype line, const VisualRuns& v, size_t index, Visit&& visit) const {
    const VisualRuns::Run& e = v[index];
    const qsizetype start = m_buffer.lineStart(line);
    RunWalker w(m_buffer, *m_metrics, start, m_buffer.lineContentEnd(line) - start,
                {e.rel, e.logicalX}, &m_bidiRuns, v.rightToLeft());
    Run r;
    if (!w.next(r))
        return;
    Q_ASSERT(r.len == e.len);
    r.x = e.x;
    visit(r);
}

} // namespace TextControl
