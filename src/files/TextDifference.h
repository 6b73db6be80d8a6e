#pragma once

#include "textbox/TextSnapshot.h"

#include <QString>

// The one replacement that turns a text into another: what the journal appends for the typing
// since its last write.
namespace Journal {

struct TextEdit {
    qsizetype pos = 0;
    qsizetype removed = 0;
    QString inserted;
    bool isEmpty() const { return removed == 0 && inserted.isEmpty(); }
};

// Replacing `removed` characters at `pos` of `before` by `inserted` gives `after`, with the
// characters both keep at their start and end left out. Pieces the two snapshots share are
// skipped without being read, so after typing it costs the number of pieces, not the length.
TextEdit Difference(const TextControl::TextSnapshot& before,
                    const TextControl::TextSnapshot& after);

// `length` characters of `text` from `pos`.
QString Mid(const TextControl::TextSnapshot& text, qsizetype pos, qsizetype length);

} // namespace Journal
