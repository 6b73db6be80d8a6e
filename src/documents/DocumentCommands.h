#pragma once

// The document management commands of the File menu.
void mnuNew_Click();
void mnuClose_Click();
void mnuCloseAll_Click();
