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

const char* const kPolicy =
    "VUMO Client Privacy and Use Policy\n\n"
    "The VUMO Client is provided by Quorvane Technologies Inc. and the maker of your computer to "
    "keep you informed about your computer and the products you registered.\n\n"
    "What the client sends. When it checks for messages, the client sends the version of the "
    "client and of the operating system, your language and country, the name of your computer's "
    "manufacturer, a random identifier created for this installation, the channels and topics you "
    "subscribed to, and the registration fields those topics need (for example the model and "
    "serial number of a registered product). It does not send your name, your files or your "
    "browsing history.\n\n"
    "What the client keeps. Your preferences, subscriptions, registration records and the messages "
    "you received are kept in one file in your user profile. Resetting the client in its "
    "preferences deletes that file.\n\n"
    "Messages. Messages are filtered on your computer, so only those that apply to it are shown. "
    "Message pages come from the maker of your computer and its partners; their own terms apply "
    "when you follow their links.\n\n"
    "You decide. Nothing is sent until you choose to start receiving messages, and you can stop "
    "at any time by unsubscribing from all topics or by removing the client.\n";

// The box's text broken into lines of at most `width` characters at spaces (the toolkit's own
// box would make one line of each paragraph, wider than the screen).
wxString Wrapped(const std::string& text, size_t width = 64) {
  wxString out, line;
  for (const wxString& paragraph : wxSplit(W(text), '\n', '\0')) {
    line.clear();
    for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
      if (!line.empty() && line.length() + 1 + word.length() > width) {
        out += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    out += line + "\n";
  }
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
    if (!event.GetMouseEvent().LeftUp()) return event.Skip();
    platform::ShellOpen(U8(text->GetRange(event.GetURLStart(), event.GetURLEnd())));
  });
}

void ShowLicenseDialog(wxWindow* parent) {
  wxDialog dialog(parent, wxID_ANY, "Privacy and Use Policy", wxDefaultPosition, wxSize(560, 420),
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  dialog.SetMinSize(wxSize(500, 300));
  auto* text = new wxTextCtrl(&dialog, 1035, kPolicy, wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_AUTO_URL | wxTE_WORDWRAP);
  OpenLinksOnRelease(text);
  auto* close = new wxButton(&dialog, wxID_OK, "Close");
  close->SetDefault();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text, 1, wxEXPAND | wxALL, 10);
  sizer->Add(close, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
  dialog.SetSizer(sizer);
  dialog.ShowModal();
}

bool ShowVersionWarningDialog(wxWindow* parent, bool& dontShowAgain) {
  wxBell();
  wxDialog dialog(parent, wxID_ANY, "Unsupported Operating System");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(&dialog, wxID_ANY,
                              "This application is designed for Windows XP SP2 or later.  It will "
                              "run on your current operating system, but not all features will be "
                              "available.",
                              wxDefaultPosition, wxSize(360, -1)),
             0, wxALL, 12);
  auto* box = new wxCheckBox(&dialog, 1019, "Don't show this message again");
  sizer->Add(box, 0, wxLEFT | wxRIGHT, 12);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* go = new wxButton(&dialog, wxID_OK, "Continue");
  go->SetDefault();
  buttons->Add(go, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(&dialog, wxID_CANCEL, "E&xit"));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 12);
  dialog.SetSizerAndFit(sizer);
  bool go_on = dialog.ShowModal() == wxID_OK;
  dontShowAgain = go_on && box->GetValue();
  return go_on;
}

}  // namespace app
