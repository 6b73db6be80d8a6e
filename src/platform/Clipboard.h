#pragma once

#include <QString>

#include <optional>

namespace Platform {

// The system clipboard's plain text. Each operation gives false (or nothing) when the
// clipboard cannot be had.
class Clipboard {
public:
    static bool Clear();
    static bool SetText(const QString& text);
    // The clipboard's plain text, empty when it holds none.
    static std::optional<QString> GetText();
};

} // namespace Platform
