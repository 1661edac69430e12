#include "app/preferences_sheet_wx.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/dialogs_wx.h"
#include "app/wx_text.h"
#include "platform/product.h"
#include "platform/res_string.h"

namespace app {
namespace {

const char* const kAboutText =
    "The VUMO Client brings you messages from the maker of your computer: driver and BIOS "
    "updates, support notices, offers and news for the products you registered.\n\n"
    "Subscriptions: messages come in channels (one per manufacturer) and topics. You choose the "
    "topics you want on the Subscriptions page; a channel's box follows its topics.\n\n"
    "Information collected: to choose your messages the client sends the versions of the client "
    "and the operating system, your language and country, your computer's manufacturer, a random "
    "installation identifier and the registration fields your topics need. See the privacy and use "
    "policy for details.";

constexpr int kNoticeWidth = 420;

class Sheet : public wxDialog {
 public:
  Sheet(wxWindow* parent, GeneralValues& general, SubscriptionsPage& subscriptions,
        const std::function<bool()>& mayLeave, const SheetEnvironment& environment)
      : wxDialog(parent, wxID_ANY,
                 W(platform::ResString(107, platform::ResString(platform::kAppTitleStringId)))),
        general_(general), page_(subscriptions), mayLeave_(mayLeave), environment_(environment) {
    notebook_ = new wxNotebook(this, wxID_ANY);
    notebook_->AddPage(MakeGeneral(), "General");
    notebook_->AddPage(MakeSubscriptions(), "Subscriptions");
    notebook_->AddPage(MakePersonal(), "Personal Information");
    notebook_->AddPage(MakeAbout(), "About");
    notebook_->AddPage(MakeHelp(), "Help");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook_, 1, wxEXPAND | wxALL, 8);
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(sizer);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Leave(kSheetOk); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Leave(kSheetCancel); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Leave(kSheetCancel); });
  }

  void Start(const std::string& startPage) {
    RefreshSubscriptions();
    notebook_->SetSelection(static_cast<size_t>(StartPage(startPage)));
  }

 private:
  void Leave(int result) {
    if (!mayLeave_()) {
      notebook_->SetSelection(static_cast<size_t>(SheetPage::Subscriptions));
      return;
    }
    if (result == kSheetOk) ReadGeneral();
    EndModal(result);
  }

  wxWindow* MakeGeneral() {
    auto* panel = new wxPanel(notebook_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* check = new wxStaticBoxSizer(wxVERTICAL, panel, "Automatically check for new messages");
    const char* labels[] = {"&Daily", "&Weekly", "&Monthly"};
    for (int i = 0; i < 3; ++i) {
      radios_[i] = new wxRadioButton(check->GetStaticBox(), 1020 + i, labels[i], wxDefaultPosition,
                                     wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
      radios_[i]->SetValue(general_.frequency == i);
      check->Add(radios_[i], 0, wxALL, 3);
    }
    updates_ = new wxCheckBox(check->GetStaticBox(), 1039, "Also check for program &updates");
    updates_->SetValue(general_.automaticUpdates != 0);
    check->Add(updates_, 0, wxALL, 3);
    auto* notify = new wxStaticBoxSizer(wxVERTICAL, panel, "New message notification");
    sound_ = new wxCheckBox(notify->GetStaticBox(), 1025, "Play a &sound when a new message is received");
    sound_->SetValue(general_.sound != 0);
    autoOpen_ = new wxCheckBox(notify->GetStaticBox(), 1026, "Automatically &open the message window");
    autoOpen_->SetValue(general_.autoOpen != 0);
    remind_ = new wxCheckBox(notify->GetStaticBox(), 1027, "&Remind me about unread messages");
    remind_->SetValue(general_.remind != 0);
    interval_ = new wxChoice(notify->GetStaticBox(), 1038);
    for (const auto& [text, data] : RemindChoices()) interval_->Append(W(text));
    interval_->SetSelection(RemindChoiceIndex(general_.remindInterval));
    interval_->Enable(remind_->GetValue());
    remind_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { interval_->Enable(remind_->GetValue()); });
    for (wxWindow* w : {static_cast<wxWindow*>(sound_), static_cast<wxWindow*>(autoOpen_),
                        static_cast<wxWindow*>(remind_), static_cast<wxWindow*>(interval_)})
      notify->Add(w, 0, wxALL, 3);
    sizer->Add(check, 0, wxEXPAND | wxALL, 6);
    sizer->Add(notify, 0, wxEXPAND | wxALL, 6);
    panel->SetSizer(sizer);
    return panel;
  }

  void ReadGeneral() {
    for (int i = 0; i < 3; ++i)
      if (radios_[i]->GetValue()) general_.frequency = i;
    general_.automaticUpdates = updates_->GetValue();
    general_.sound = sound_->GetValue();
    general_.autoOpen = autoOpen_->GetValue();
    general_.remind = remind_->GetValue();
    int choice = interval_->GetSelection();
    general_.remindInterval = choice == wxNOT_FOUND ? 0 : RemindChoices()[static_cast<size_t>(choice)].second;
  }

  wxWindow* MakeSubscriptions() {
    auto* panel = new wxPanel(notebook_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (!page_.OptedIn()) {
      auto* notice = new wxStaticText(panel, 1037, W(page_.Describe(-1, -1).noticeText),
                                      wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
      notice->SetFont(notice->GetFont().Bold().Scaled(1.5f));
      notice->Wrap(kNoticeWidth);
      // The page is made tall enough for every wrapped line in the large font.
      wxString wrapped = notice->GetLabel();
      int lines = 1 + static_cast<int>(std::count(wrapped.begin(), wrapped.end(), '\n'));
      int lineHeight = notice->GetTextExtent("Ag").y;
      notice->SetMinSize(wxSize(kNoticeWidth, lines * lineHeight + lineHeight / 2));
      sizer->AddStretchSpacer();
      sizer->Add(notice, 0, wxEXPAND | wxALL, 12);
      sizer->AddStretchSpacer();
      panel->SetSizer(sizer);
      return panel;
    }
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(panel, 1036, "&Channels"), 0, wxBOTTOM, 3);
    channels_ = new wxCheckListBox(panel, 1013, wxDefaultPosition, wxSize(200, 150));
    left->Add(channels_, 1, wxEXPAND);
    auto* right = new wxBoxSizer(wxVERTICAL);
    topicsLabel_ = new wxStaticText(panel, 1030, "");
    right->Add(topicsLabel_, 0, wxBOTTOM, 3);
    topics_ = new wxCheckListBox(panel, 1029, wxDefaultPosition, wxSize(220, 150));
    right->Add(topics_, 1, wxEXPAND);
    lists->Add(left, 1, wxEXPAND | wxRIGHT, 6);
    lists->Add(right, 1, wxEXPAND);
    sizer->Add(lists, 1, wxEXPAND | wxALL, 6);
    describe_ = new wxStaticBoxSizer(wxVERTICAL, panel, "Topic Description");
    description_ = new wxStaticText(describe_->GetStaticBox(), 1032, "", wxDefaultPosition, wxSize(420, 48));
    link_ = new wxHyperlinkCtrl(describe_->GetStaticBox(), 1044, " ", " ");
    const wxColour linkColour(20, 20, 225);  // the same blue, visited or not
    link_->SetNormalColour(linkColour);
    link_->SetHoverColour(linkColour);
    link_->SetVisitedColour(linkColour);
    describe_->Add(description_, 1, wxEXPAND | wxALL, 3);
    describe_->Add(link_, 0, wxALL, 3);
    sizer->Add(describe_, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    auto* help = new wxStaticText(panel, 1041, W("Check the channels and topics that interest you.  Uncheck channels or topics at any time to stop receiving the messages they contain.  Unchecking a topic will not remove messages already received."));
    help->Wrap(440);
    sizer->Add(help, 0, wxALL, 6);
    for (const store::Channel& channel : page_.Channels())
      channels_->Append(W(store::Param(channel.params, "channel_title")));

    channels_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
      page_.SelectChannel(e.GetSelection());
      RefreshSubscriptions(true);
    });
    channels_->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& e) {
      int item = e.GetInt();
      page_.SetChannelChecked(item, channels_->IsChecked(item));
      channels_->SetSelection(item);
      RefreshSubscriptions(true);
    });
    topics_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
      page_.SelectTopic(e.GetSelection());
      ShowDescription(page_.Describe(page_.SelectedChannel(), e.GetSelection()));
    });
    topics_->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& e) {
      int item = e.GetInt();
      page_.SetTopicChecked(item, topics_->IsChecked(item));
      topics_->SetSelection(item);
      RefreshChecks();
      ShowDescription(page_.Describe(page_.SelectedChannel(), item));
    });
    link_->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) {
      if (!page_.Website().empty()) wxLaunchDefaultBrowser(W(page_.Website()));
    });
    panel->SetSizer(sizer);
    return panel;
  }

  void RefreshChecks() {
    for (size_t i = 0; i < page_.Channels().size(); ++i) channels_->Check(i, page_.ChannelChecked(i));
    for (size_t i = 0; i < page_.Topics().size(); ++i) topics_->Check(i, page_.TopicChecked(i));
  }

  void RefreshSubscriptions(bool describeChannel = false) {
    if (!channels_) return;
    if (page_.SelectedChannel() >= 0) channels_->SetSelection(page_.SelectedChannel());
    topicsLabel_->SetLabel(W(page_.TopicsLabel()));
    topics_->Clear();
    for (const store::Topic& topic : page_.Topics()) topics_->Append(W(store::Param(topic.params, "topic_title")));
    RefreshChecks();
    if (!page_.Topics().empty()) topics_->SetSelection(0);
    ShowDescription(describeChannel ? page_.Describe(page_.SelectedChannel(), -1) : page_.Current());
  }

  void ShowDescription(const SubscriptionsPage::Description& d) {
    describe_->GetStaticBox()->SetLabel(d.caption.empty() ? W("Topic Description") : W(d.caption));
    description_->SetLabel(W(d.text));
    description_->Wrap(420);
    link_->SetLabel(d.link.empty() ? W(" ") : W(d.link));
    link_->SetURL(W(page_.Website().empty() ? " " : page_.Website()));
    link_->Show(!d.link.empty());
    // The page's own sizer places the link below the new text; the sheet keeps its size.
    describe_->GetStaticBox()->GetParent()->Layout();
  }

  wxWindow* MakePersonal() {
    auto* panel = new wxPanel(notebook_);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, "Remove Personal Info");
    for (const char* text :
         {"If you wish to return your VUMO Client to its initial state, you can push this button.",
          "All personal information will be removed, all channel and topic subscriptions will be "
          "reset, your preferences will be returned to the defaults, and all previously downloaded "
          "messages will become unread and available for download again.",
          "Any custom channels or topics that were enabled as a result of loading registration "
          "records may become unavailable."}) {
      auto* label = new wxStaticText(box->GetStaticBox(), wxID_ANY, text);
      label->Wrap(420);
      box->Add(label, 0, wxALL, 4);
    }
    auto* reset = new wxButton(box->GetStaticBox(), 1040, "Reset VUMO &Client");
    reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      if (wxMessageBox(W(platform::ResString(147)), W(platform::ResString(148)),
                       wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES)
        EndModal(kSheetReset);
    });
    box->Add(reset, 0, wxALL, 4);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(box, 0, wxEXPAND | wxALL, 6);
    panel->SetSizer(sizer);
    return panel;
  }

  wxWindow* MakeAbout() {
    auto* panel = new wxPanel(notebook_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* name = new wxStaticText(panel, wxID_ANY, "VUMO Communication Network Client");
    wxFont bold = name->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    name->SetFont(bold);
    sizer->Add(name, 0, wxALL, 6);
    sizer->Add(new wxStaticText(panel, 1034, W(platform::ResString(121, std::string(platform::kDisplayVersion)))),
               0, wxLEFT | wxRIGHT, 6);
    sizer->Add(new wxStaticText(panel, wxID_ANY, "Copyright 2026 Quorvane Technologies Inc. All rights reserved."),
               0, wxALL, 6);
    auto* text = new wxTextCtrl(panel, 1033, kAboutText, wxDefaultPosition, wxSize(420, 150),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_AUTO_URL | wxTE_WORDWRAP);
    OpenLinksOnRelease(text);
    sizer->Add(text, 1, wxEXPAND | wxALL, 6);
    panel->SetSizer(sizer);
    return panel;
  }

  wxWindow* MakeHelp() {
    auto* panel = new wxPanel(notebook_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    struct Group {
      const char* title;
      const char* text;
      const char* button;
      const char* key;
    } groups[] = {
        {"Frequently Asked Questions",
         "The FAQ lists the most commonly asked technical support questions and general "
         "information about the Quorvane Technologies VUMO Client.",
         "Launch &FAQ", "faq"},
        {"Privacy Policy",
         "We will never share your information without your consent. See our privacy policy for "
         "more details.",
         "Launch &Privacy Policy", "privacy"},
    };
    for (const Group& g : groups) {
      auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, g.title);
      auto* text = new wxStaticText(box->GetStaticBox(), wxID_ANY, g.text);
      text->Wrap(420);
      box->Add(text, 0, wxALL, 4);
      auto* button = new wxButton(box->GetStaticBox(), std::string(g.key) == "faq" ? 1027 : 1028, g.button);
      std::string key = g.key;
      button->Bind(wxEVT_BUTTON, [this, key](wxCommandEvent&) {
        wxLaunchDefaultBrowser(W(HelpAddress(environment_.programDirectory, key, environment_.webHost)));
      });
      box->Add(button, 0, wxALL, 4);
      sizer->Add(box, 0, wxEXPAND | wxALL, 6);
    }
    panel->SetSizer(sizer);
    return panel;
  }

  GeneralValues& general_;
  SubscriptionsPage& page_;
  std::function<bool()> mayLeave_;
  SheetEnvironment environment_;
  wxNotebook* notebook_ = nullptr;
  wxRadioButton* radios_[3] = {};
  wxCheckBox *updates_ = nullptr, *sound_ = nullptr, *autoOpen_ = nullptr, *remind_ = nullptr;
  wxChoice* interval_ = nullptr;
  wxCheckListBox *channels_ = nullptr, *topics_ = nullptr;
  wxStaticText *topicsLabel_ = nullptr, *description_ = nullptr;
  wxStaticBoxSizer* describe_ = nullptr;
  wxHyperlinkCtrl* link_ = nullptr;
};

}  // namespace

int RunPreferencesSheet(wxWindow* parent, const std::string& startPage, GeneralValues& general,
                        SubscriptionsPage& subscriptions, const std::function<bool()>& mayLeave,
                        const SheetEnvironment& environment) {
  Sheet sheet(parent, general, subscriptions, mayLeave, environment);
  sheet.Start(startPage);
  sheet.CentreOnParent();
  return sheet.ShowModal();
}

}  // namespace app
