#pragma once

#include "app/FileRequest.h"

// Reads standard input to its end into `request`'s bytes; when it cannot be read, or holds more
// than `maxBytes`, the request gets the reason as its error instead.
void ReadStandardInput(FileRequest& request, qsizetype maxBytes);
