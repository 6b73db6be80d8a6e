#pragma once

// The Format menu's view items: each changes how the active document is shown, never its text,
// and the next new document starts the same way.
void mnuWordWrap_Click();
void mnuLineNumbers_Click();
void mnuShowWhiteSpace_Click();
void mnuZoomIn_Click();
void mnuZoomOut_Click();
void mnuResetZoom_Click();
