#pragma once

// The key of quillet-cipher typed at the terminal.

#include <QString>

#include <string>

namespace Runner {

// Asks for the key on the controlling terminal without echoing it, and gives the typed line
// decoded in the terminal's encoding, the one the locale (LC_ALL, LC_CTYPE, LANG) names. The
// echo comes back however the prompt ends, an interrupt or a termination signal included.
// The program must have set its LC_CTYPE from the environment. On failure `error` says why.
bool AskKey(QString& key, std::string& error);

// Decodes bytes in the locale's encoding. In the plain C locale, whose encoding is ASCII,
// bytes beyond ASCII are read as UTF-8, as a terminal without a locale most likely sends them.
bool DecodeTyped(const std::string& bytes, QString& text, std::string& error);

} // namespace Runner
