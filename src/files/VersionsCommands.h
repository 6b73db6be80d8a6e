#pragma once

#include "files/FileVersions.h"

// File > Earlier Versions: the versions kept of the active document's file, one of which opens
// in a new untitled document window.
void mnuVersions_Click();

// Opens `version` of the file `fileTitle` in a new document window, as New makes one: untitled,
// its encoding and line ends as read, and the status bar saying which version it is. With every
// window slot taken, New's own message and nothing else.
void OpenVersion(const FileVersions::Version& version, const QString& fileTitle);
