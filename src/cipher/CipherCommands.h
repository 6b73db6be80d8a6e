#pragma once

// The four cipher commands of the Format menu.
void mnuEncryptHex_Click();
void mnuDecryptHex_Click();
void mnuEncryptBinary_Click();
void mnuDecryptBinary_Click();
