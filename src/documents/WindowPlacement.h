#pragma once

class QMdiSubWindow;

// Places a new document window before it is shown: one title bar below and to the right of the
// newest other window, so that the windows cascade, or at the top left of the workspace when
// that step would take any part of the window outside the workspace.
void PlaceNewWindow(QMdiSubWindow* window);
