#pragma once
// The small modal dialogs: message boxes, the privacy and use policy, and the old-system warning.
#include <string>

class wxTextCtrl;
class wxWindow;

namespace app {

// Opens a link in a read-only text with the desktop's browser when the left button is released
// on it (pressing alone opens nothing).
void OpenLinksOnRelease(wxTextCtrl* text);

// A Yes/No question with the question icon; true for Yes. `yesIsDefault` false makes No the
// button Enter presses.
bool AskQuestion(wxWindow* parent, const std::string& text, const std::string& caption,
                 bool yesIsDefault = true);

// A message box with an OK button and the information or the error icon.
void ShowMessageBox(wxWindow* parent, const std::string& text, const std::string& caption, bool error);

void ShowLicenseDialog(wxWindow* parent);

// "Continue" (true) or "Exit" (false); `dontShowAgain` tells whether the box was ticked.
bool ShowVersionWarningDialog(wxWindow* parent, bool& dontShowAgain);

}  // namespace app
