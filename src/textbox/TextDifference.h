#pragma once

#include "textbox/TextSnapshot.h"

#include <QString>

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
TextEdit Difference(const TextSnapshot& before,
                    const TextSnapshot& after);

// `length` characters of `text` from `pos`.
QString Mid(const TextSnapshot& text, qsizetype pos, qsizetype length);

} // namespace TextControl
