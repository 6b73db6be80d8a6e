#pragma once

namespace Platform {

// Makes TextBox's text, caret and selection available to assistive technology. Safe to call
// more than once.
void InstallTextBoxAccessibility();

} // namespace Platform
