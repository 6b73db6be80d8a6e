// What the parts of TextBox that measure and paint share: the cutting of a line into runs, the
// walk along a line's runs, and the constants of the layout. Private to the control's own files.
#pragma once

#include "textbox/BidiRuns.h"
#include "textbox/Graphemes.h"
#include "textbox/TextBox.h"
#include "textbox/VisualCuts.h"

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

// True when the buffer's characters [pos, pos + n) hold a character that may be written right
// to left, one at or above Hebrew, told exactly by BidiLine: read block by block where they lie.
// A surrogate pair is seen only when both its halves are inside.
bool mayHoldRightToLeft(const TextBuffer& b, qsizetype pos, qsizetype n);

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
            auto sizeCut = [this](qsizetype n, char16_t before, char16_t c) {
                return n >= RunLength &&
                       ((TextMetrics::isSimple(before) && TextMetrics::isSimple(c)) ||
                        cutsAfterSpace(before, c) ||
                        (n >= 4 * RunLength && startsCharacter(m_rel + n)));
            };
            j = cutInDirection([this](qsizetype i) { return ch(i); }, m_rel, m_len, *m_lineRtl,
                               m_m, sizeCut, simple, w);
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
                    if (n >= 4 * RunLength && startsCharacter(j)) {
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
            if (m_lineRtl && rtl != *m_lineRtl && !isWholly(text, rtl))
                rtl = *m_lineRtl;
            bidi = m_bidiRuns->find(text, m_m, rtl);
            w = bidi->width();
        } else if (!simple) {
            w = m_m.textWidth(text);
        }
        r = {m_rel, j - m_rel, m_x, w, Run::Text, simple, text, std::move(bidi)};
        m_x += w;
        m_rel = j;
        return true;
    }

private:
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
    // A run of marks, joiners or emoji with no simpler place to cut is cut between two
    // characters as the user sees them, never inside one.
    bool startsCharacter(qsizetype rel) const {
        return Graphemes::isStop(m_b, m_start, m_start + m_len, m_start + rel);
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
