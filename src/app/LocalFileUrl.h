#pragma once

#include "platform/FileName.h"

#include <QUrl>

#include <optional>

// The file a file:// address names on this machine: no host, or "localhost". Another host, or
// another scheme, names none.
std::optional<FileName> LocalFileOfUrl(const QUrl& url);
