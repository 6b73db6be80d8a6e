#pragma once

// The document management commands of the File menu.
void mnuNew_Click();
