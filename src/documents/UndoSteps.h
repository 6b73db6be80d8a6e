#pragma once

#include "documents/FileTie.h"
#include "textbox/TextSnapshot.h"

#include <optional>

// What Redo puts back: the text that the latest Undo replaced, with its selection, and the tie
// to the file that this Undo took the document away from.
struct RedoStep {
    TextControl::TextSnapshot text;
    qsizetype selStart = 0;
    qsizetype selLength = 0;
    std::optional<FileTie> tie;
    // Whether the text held unsaved changes when it was current; a Save of its file since then
    // makes it so.
    bool modified = true;
};

// The undo state of one slot, kept by a command that can still be abandoned after taking its
// snapshot, so that abandoning it leaves Undo and Redo exactly as they were.
class KeptUndo {
public:
    explicit KeptUndo(short s);
    void restore() const;

private:
    short m_slot;
    TextControl::TextSnapshot m_text;
    bool m_guard;
    std::optional<FileTie> m_tie;
    bool m_undoModified;
    std::optional<RedoStep> m_redo;
};
