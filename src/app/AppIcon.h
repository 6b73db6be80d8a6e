#pragma once

#include <QIcon>

// The program's icon, drawn in code so that no image plugin is needed: a page with lines
// of text and a pen.
QIcon AppIcon();
