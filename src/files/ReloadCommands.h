#pragma once

#include "files/Encodings.h"

#include <optional>

class Form1;

// File > Reload: reads the active document's file again.
void mnuReload_Click();
// File > Reopen with Encoding: reads the active document's file again in `encoding`, which
// Save then writes.
void ReopenWithEncoding(TextFile::Encoding encoding);
template <TextFile::Encoding E> void mnuReopenWith_Click() {
    ReopenWithEncoding(E);
}

// Reads the file of `form` again, in `encoding` or else as its bytes tell (an encoding that the
// bytes cannot tell, chosen before, is kept). With unsaved changes it asks first; the text
// before is Undo's snapshot. An untitled document has nothing to read, which the user is told;
// `command` names what was asked ("reload", "reopen") in that message. True when it was read.
bool ReloadDocument(Form1* form, std::optional<TextFile::Encoding> encoding,
                    const char* command = "reload");
