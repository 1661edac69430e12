#pragma once
// The small modal dialogs: the privacy and use policy, and the old-system warning.
class wxTextCtrl;
class wxWindow;

namespace app {

// Opens a link in a read-only text with the desktop's browser when the left button is released
// on it (pressing alone opens nothing).
void OpenLinksOnRelease(wxTextCtrl* text);

void ShowLicenseDialog(wxWindow* parent);

// "Continue" (true) or "Exit" (false); `dontShowAgain` tells whether the box was ticked.
bool ShowVersionWarningDialog(wxWindow* parent, bool& dontShowAgain);

}  // namespace app
