#pragma once
// The small modal dialogs: the privacy and use policy, and the old-system warning.
class wxWindow;

namespace app {

void ShowLicenseDialog(wxWindow* parent);

// "Continue" (true) or "Exit" (false); `dontShowAgain` tells whether the box was ticked.
bool ShowVersionWarningDialog(wxWindow* parent, bool& dontShowAgain);

}  // namespace app
