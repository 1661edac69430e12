/*
 * Modal dialogs of the client: a question, a message box, the policy text and the version warning.
 * Each is built and shown in place and returns once the user has closed it. Message texts go
 * through Wrapped before reaching the toolkit's generic message dialog. OpenLinksOnRelease hands
 * the text of a link detected in a read-only text control to platform::ShellOpen.
 */
#include "app/dialogs_wx.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>  // before its generic form, which builds on it
#include <wx/generic/msgdlgg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/wx_text.h"
#include "platform/process.h"

namespace app {
namespace {

using platform::Text;

// The box's text broken into lines of at most `width` characters at spaces (the toolkit's own
// box would make one line of each paragraph, wider than the screen).
wxString Wrapped(const std::string& text, size_t width = 64) {
  wxString out, line;
  for (const wxString& paragraph : wxSplit(W(text), '\n', '\0')) {
    line.clear();
    for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
      // Words are never split, so a word longer than width stands alone on its line. With width
      // 10, "aaa bbb cccc" gives "aaa bbb" then "cccc", because 7 + 1 + 4 > 10.
      if (!line.empty() && line.length() + 1 + word.length() > width) {
        out += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    out += line + "\n";
  }
  // Drops the newline added after the last paragraph.
  out.RemoveLast();
  return out;
}

}  // namespace

// The desktop's own message boxes show no icon, so these are drawn by the toolkit itself.
bool AskQuestion(wxWindow* parent, const std::string& text, const std::string& caption, bool yesIsDefault) {
  wxGenericMessageDialog box(parent, Wrapped(text), W(caption),
                             wxYES_NO | wxICON_QUESTION | (yesIsDefault ? 0 : wxNO_DEFAULT));
  return box.ShowModal() == wxID_YES;
}

void ShowMessageBox(wxWindow* parent, const std::string& text, const std::string& caption, bool error) {
  wxGenericMessageDialog box(parent, Wrapped(text), W(caption), wxOK | (error ? wxICON_ERROR : wxICON_INFORMATION));
  box.ShowModal();
}

void OpenLinksOnRelease(wxTextCtrl* text) {
  text->Bind(wxEVT_TEXT_URL, [text](wxTextUrlEvent& event) {
    // Presses, moves and other buttons go on to the control, so selecting text still works; only a
    // left-button release opens the link.
    if (!event.GetMouseEvent().LeftUp()) return event.Skip();
    platform::ShellOpen(U8(text->GetRange(event.GetURLStart(), event.GetURLEnd())));
  });
}

void ShowLicenseDialog(wxWindow* parent) {
  wxDialog dialog(parent, wxID_ANY, W(Text::kPolicyTitle), wxDefaultPosition, wxSize(560, 420),
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  dialog.SetMinSize(wxSize(500, 300));
  auto* text = new wxTextCtrl(&dialog, 1035, W(Text::kPolicyText), wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_AUTO_URL | wxTE_WORDWRAP);
  OpenLinksOnRelease(text);
  auto* close = new wxButton(&dialog, wxID_OK, W(Text::kCloseButton));
  close->SetDefault();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text, 1, wxEXPAND | wxALL, 10);
  sizer->Add(close, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
  dialog.SetSizer(sizer);
  dialog.ShowModal();
}

bool ShowVersionWarningDialog(wxWindow* parent, bool& dontShowAgain) {
  wxBell();
  wxDialog dialog(parent, wxID_ANY, W(Text::kVersionWarningTitle));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(&dialog, wxID_ANY,
                              W(Text::kVersionWarningText),
                              wxDefaultPosition, wxSize(360, -1)),
             0, wxALL, 12);
  auto* box = new wxCheckBox(&dialog, 1019, W(Text::kDontShowAgain));
  sizer->Add(box, 0, wxLEFT | wxRIGHT, 12);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* go = new wxButton(&dialog, wxID_OK, W(Text::kContinueButton));
  go->SetDefault();
  buttons->Add(go, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(&dialog, wxID_CANCEL, W(Text::kExitButton)));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 12);
  dialog.SetSizerAndFit(sizer);
  bool go_on = dialog.ShowModal() == wxID_OK;
  // Set only when Continue was chosen. Exit or closing the dialog leaves dontShowAgain false
  // whatever the box says.
  dontShowAgain = go_on && box->GetValue();
  return go_on;
}

}  // namespace app
