#pragma once

class QWidget;

// Files dropped anywhere on `window` open as files named on the command line do; a dropped
// address that is not a local file is refused with a message.
void AcceptFileDrops(QWidget* window);
