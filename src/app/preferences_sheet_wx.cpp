/*
 * Builds the modal preferences dialog as a notebook of five pages and reports how it was closed
 * (kSheetOk, kSheetCancel or kSheetReset). The constructor builds the pages, Start picks the first
 * page to show, and RunPreferencesSheet then shows the dialog modally. Most General values go into
 * `general_` only on OK, but the remind box and interval are written through as they change. The
 * Subscriptions page mirrors the `SubscriptionsPage` rules object. Each list event goes to `page_`
 * first, then the lists, boxes and description are redrawn from `page_` inside Quietly, whose
 * `updating_` flag keeps those redraws from re-entering the handlers.
 */
#include "app/preferences_sheet_wx.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/hyperlink.h>  // before its generic form, which builds on it
#include <wx/generic/hyperlink.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include "app/app_icon_wx.h"
#include "app/dialogs_wx.h"
#include "app/text_measure_wx.h"
#include "app/wx_text.h"
#include "platform/process.h"
#include "platform/product.h"
#include "platform/res_string.h"

namespace app {
namespace {

using platform::Text;

// Width at which the opt-in notice wraps; also the notice's minimum width.
constexpr int kNoticeWidth = 420;
// Width at which description heights are measured in FitListsToTheirTexts; also the description's
// minimum width.
constexpr int kDescriptionWidth = 420;

// A list of items with check boxes (the desktop's own tree view underneath, so the keyboard and
// screen readers know it), with its one column's header shown when it has one.
wxCheckListBox* CheckList(wxWindow* parent, int id, const std::string& header) {
  // The starting size; FitListsToTheirTexts later sets the minimum sizes actually used.
  auto* list = new wxCheckListBox(parent, id, wxDefaultPosition, wxSize(200, 150));
  // The wx control's native handle is a GTK bin whose child is the tree view; when it isn't one,
  // the list is returned untouched, with no header and the toolkit's key handling kept.
  GtkWidget* native = gtk_bin_get_child(GTK_BIN(list->GetHandle()));
  if (!GTK_IS_TREE_VIEW(native)) return list;
  // The toolkit's own key handler of the list presses the dialog's default button on Enter and
  // keeps Tab from leaving the list; without it the tree view moves on by Tab natively, Space
  // toggles the box, and Enter is the sheet's to handle (OnCharHook).
  g_signal_handlers_disconnect_matched(native, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                       g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0, nullptr,
                                       nullptr, list);
  if (!header.empty()) {
    // The last column holds the texts (the boxes have one of their own before it).
    GtkTreeView* tree = GTK_TREE_VIEW(native);
    // With the box column and the text column there are two columns, so index 1 is the one titled;
    // if no column is found, the null check skips the header.
    int columns = static_cast<int>(gtk_tree_view_get_n_columns(tree));
    if (GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, columns - 1)) {
      gtk_tree_view_column_set_title(column, header.c_str());
      gtk_tree_view_set_headers_visible(tree, TRUE);
    }
  }
  return list;
}

// Puts the list's keyboard cursor on its first item without selecting it: a tree view that gets
// the focus with no cursor selects its first item, which would count as the user's choice.
void PlaceCursorWithoutSelecting(wxCheckListBox* list) {
  GtkWidget* native = gtk_bin_get_child(GTK_BIN(list->GetHandle()));
  // An empty list has no first row for the cursor, so it is left as it is.
  if (!GTK_IS_TREE_VIEW(native) || list->IsEmpty()) return;
  GtkTreePath* first = gtk_tree_path_new_first();
  // Setting the cursor also selects that row in GTK, which is why the selection is cleared right
  // after.
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(native), first, nullptr, FALSE);
  gtk_tree_path_free(first);
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(native)));
}

// Holds references to the caller's GeneralValues and SubscriptionsPage, so both must outlive the
// dialog; RunPreferencesSheet keeps the sheet on its own stack frame.
class Sheet : public wxDialog {
 public:
  Sheet(wxWindow* parent, GeneralValues& general, SubscriptionsPage& subscriptions,
        const std::function<bool()>& mayLeave, const SheetEnvironment& environment)
      : wxDialog(parent, wxID_ANY,
                 W(platform::ResString<Text::kPreferencesCaption>(platform::ResString<Text::kAppTitle>()))),
        general_(general), page_(subscriptions), mayLeave_(mayLeave), environment_(environment) {
    notebook_ = new wxNotebook(this, wxID_ANY);
    // The order of AddPage calls fixes the page indices that SheetPage values are cast to here, in
    // Leave and in Start.
    notebook_->AddPage(MakeGeneral(), W(Text::kPageGeneral));
    notebook_->AddPage(MakeSubscriptions(), W(Text::kPageSubscriptions));
    notebook_->AddPage(MakePersonal(), W(Text::kPagePersonal));
    notebook_->AddPage(MakeAbout(), W(Text::kPageAbout));
    notebook_->AddPage(MakeHelp(), W(Text::kPageHelp));
    // Runs after every page is added, so the measured width covers all five tabs.
    ShowEveryTab();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook_, 1, wxEXPAND | wxALL, 8);
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(sizer);
    // OK, Cancel and closing the window all go through Leave, so the mayLeave_ check applies to
    // each.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Leave(kSheetOk); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Leave(kSheetCancel); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Leave(kSheetCancel); });
    Bind(wxEVT_CHAR_HOOK, &Sheet::OnCharHook, this);
    notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
      // Only the Subscriptions tab is reset on activation; Skip lets the notebook finish its own
      // page change.
      if (event.GetSelection() == static_cast<int>(SheetPage::Subscriptions)) OnSubscriptionsActivated();
      event.Skip();
    });
  }

  void Start(const std::string& startPage) {
    notebook_->SetSelection(static_cast<size_t>(StartPage(startPage)));
    // ShowChannel itself returns early when there is no channel list (before opt-in).
    if (page_.SelectedChannel() >= 0) ShowChannel();  // a channel code as the start page
  }

 private:
  // The tab row never scrolls: the sheet is at least as wide as all five tabs.
  void ShowEveryTab() {
    auto* native = GTK_NOTEBOOK(notebook_->GetHandle());
    // With scrolling off, GTK asks for the full width of the tab row; the larger of that and wx's
    // best width becomes the minimum, and -1 leaves the height alone.
    gtk_notebook_set_scrollable(native, FALSE);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(GTK_WIDGET(native), &minimum, &natural);
    notebook_->SetMinSize(wxSize(std::max(minimum, notebook_->GetBestSize().x), -1));
  }

  void Leave(int result) {
    // When mayLeave_ refuses, the dialog stays open with the Subscriptions tab shown.
    if (!mayLeave_()) {
      notebook_->SetSelection(static_cast<size_t>(SheetPage::Subscriptions));
      return;
    }
    // Only OK copies the General controls into general_.
    if (result == kSheetOk) ReadGeneral();
    EndModal(result);
  }

  // In a list, Enter toggles the selected item's box as Space does, and never reaches the OK
  // button from there.
  void OnCharHook(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    // Only a plain Enter or keypad Enter counts; with any modifier held, or any other key, the
    // loop skips both lists and the key is passed on.
    bool toggle = event.GetModifiers() == wxMOD_NONE && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER);
    for (wxCheckListBox* list : {channels_, topics_}) {
      if (!toggle || !list || !list->HasFocus()) continue;
      // Whether or not an item is selected, returning without Skip keeps Enter away from the
      // default button while a list has the focus.
      if (int item = list->GetSelection(); item != wxNOT_FOUND) Toggle(list, item);
      return;
    }
    event.Skip();
  }

  // General page: daily, weekly or monthly radios, the update box, and the notification options.
  wxWindow* MakeGeneral() {
    auto* panel = new wxPanel(notebook_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* check = new wxStaticBoxSizer(wxVERTICAL, panel, W(Text::kCheckGroup));
    const Text labels[] = {Text::kCheckDaily, Text::kCheckWeekly, Text::kCheckMonthly};
    for (int i = 0; i < 3; ++i) {
      // IDs 1020 to 1022; wxRB_GROUP on the first radio starts the group. Radio i is on when
      // general_.frequency equals i, so frequency 1 turns on the weekly one.
      radios_[i] = new wxRadioButton(check->GetStaticBox(), 1020 + i, W(labels[i]), wxDefaultPosition,
                                     wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
      radios_[i]->SetValue(general_.frequency == i);
      check->Add(radios_[i], 0, wxALL, 3);
    }
    updates_ = new wxCheckBox(check->GetStaticBox(), 1039, W(Text::kCheckProgramUpdates));
    updates_->SetValue(general_.automaticUpdates != 0);
    check->Add(updates_, 0, wxALL, 3);
    auto* notify = new wxStaticBoxSizer(wxVERTICAL, panel, W(Text::kNotificationGroup));
    sound_ = new wxCheckBox(notify->GetStaticBox(), 1025, W(Text::kPlaySound));
    sound_->SetValue(general_.sound != 0);
    autoOpen_ = new wxCheckBox(notify->GetStaticBox(), 1026, W(Text::kAutoOpenWindow));
    autoOpen_->SetValue(general_.autoOpen != 0);
    remind_ = new wxCheckBox(notify->GetStaticBox(), 1027, W(Text::kRemindUnread));
    remind_->SetValue(general_.remind != 0);
    interval_ = new wxChoice(notify->GetStaticBox(), 1038);
    // Only each choice's text is shown; RemindChoiceIndex maps the stored interval to its position
    // in this list.
    for (const auto& [text, data] : RemindChoices()) interval_->Append(W(text));
    interval_->SetSelection(RemindChoiceIndex(general_.remindInterval));
    // The interval can only be chosen while reminding is on; the box handler keeps the two in
    // step.
    interval_->Enable(remind_->GetValue());
    remind_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      // Written into general_ at once through SetRemind, together with the interval currently
      // shown.
      SetRemind(general_, remind_->GetValue(), interval_->GetSelection());
      interval_->Enable(remind_->GetValue());
    });
    interval_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ChooseRemindInterval(general_, interval_->GetSelection()); });
    for (wxWindow* w : {static_cast<wxWindow*>(sound_), static_cast<wxWindow*>(autoOpen_),
                        static_cast<wxWindow*>(remind_), static_cast<wxWindow*>(interval_)})
      notify->Add(w, 0, wxALL, 3);
    sizer->Add(check, 0, wxEXPAND | wxALL, 6);
    sizer->Add(notify, 0, wxEXPAND | wxALL, 6);
    panel->SetSizer(sizer);
    return panel;
  }

  // The boxes and the radio group; the remind interval follows the drop-down as it changes.
  void ReadGeneral() {
    // When no radio is on, frequency keeps its earlier value.
    for (int i = 0; i < 3; ++i)
      if (radios_[i]->GetValue()) general_.frequency = i;
    general_.automaticUpdates = updates_->GetValue();
    general_.sound = sound_->GetValue();
    general_.autoOpen = autoOpen_->GetValue();
    general_.remind = remind_->GetValue();
  }

  wxWindow* MakeSubscriptions() {
    auto* panel = new wxPanel(notebook_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Before opt-in the page holds only the large, centred notice, so channels_, topics_,
    // describe_ and link_ stay null; every later use checks channels_ or goes by the notice flag.
    if (!page_.OptedIn()) {
      notice_ = new wxStaticText(panel, 1037, "", wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
      // Bold at twice the normal size; ShowNotice sizes the label for that font.
      notice_->SetFont(notice_->GetFont().Bold().Scaled(2.0f));
      ShowNotice(page_.Describe(-1, -1).noticeText);
      sizer->AddStretchSpacer();
      sizer->Add(notice_, 0, wxEXPAND | wxALL, 12);
      sizer->AddStretchSpacer();
      panel->SetSizer(sizer);
      return panel;
    }
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(panel, 1036, W(Text::kChannelsLabel)), 0, wxBOTTOM, 3);
    // An empty header leaves the column headers hidden.
    channels_ = CheckList(panel, 1013, "");  // its header, "Channel", is never shown
    left->Add(channels_, 1, wxEXPAND);
    auto* right = new wxBoxSizer(wxVERTICAL);
    topicsLabel_ = new wxStaticText(panel, 1030, W(page_.TopicsLabel()));  // "Topics for " at first
    right->Add(topicsLabel_, 0, wxEXPAND | wxBOTTOM, 3);
    topics_ = CheckList(panel, 1029, platform::ResString<Text::kTopicHeader>());
    right->Add(topics_, 1, wxEXPAND);
    lists->Add(left, 1, wxEXPAND | wxRIGHT, 6);
    lists->Add(right, 1, wxEXPAND);
    sizer->Add(lists, 1, wxEXPAND | wxALL, 6);
    describe_ = new wxStaticBoxSizer(wxVERTICAL, panel, W(Text::kTopicDescriptionGroup));
    description_ = new wxStaticText(describe_->GetStaticBox(), 1032, "");
    // Starts with a single space as both label and URL; ShowDescription sets both on every call.
    link_ = new wxGenericHyperlinkCtrl(describe_->GetStaticBox(), 1044, " ", " ");
    const wxColour linkColour(20, 20, 225);  // the same blue, visited or not
    link_->SetNormalColour(linkColour);
    link_->SetHoverColour(linkColour);
    link_->SetVisitedColour(linkColour);
    // Measures page_'s data rather than the list rows, so it can run before the lists are filled;
    // it needs channels_, topics_, topicsLabel_ and description_ to exist already.
    FitListsToTheirTexts();
    describe_->Add(description_, 1, wxEXPAND | wxALL, 3);
    describe_->Add(link_, 0, wxALL, 3);
    sizer->Add(describe_, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    auto* help = new wxStaticText(panel, 1041, W(Text::kSubscriptionsHelp));
    help->Wrap(440);
    sizer->Add(help, 0, wxALL, 6);
    // Rows follow page_.Channels() order, so a row index is the channel index used by page_.
    for (const store::Channel& channel : page_.Channels())
      channels_->Append(W(store::Param(channel.params, "channel_title")));
    Quietly([this] { PlaceCursorWithoutSelecting(channels_); });
    RefreshChecks();
    // The handlers are bound only after the lists are filled and checked.
    BindLists();
    // The link opens page_.Website(), not the link's own URL.
    link_->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { platform::ShellOpen(page_.Website()); });
    panel->SetSizer(sizer);
    return panel;
  }

  // Each list is as wide as its longest text (every channel's topics), the label above the
  // topics as wide as every channel's title, and the description as tall as the longest one, so
  // that no text is cut.
  void FitListsToTheirTexts() {
    std::vector<std::string> channelTitles, topicTitles, labels, descriptions;
    for (const store::Channel& channel : page_.Channels()) {
      std::string title = store::Param(channel.params, "channel_title");
      channelTitles.push_back(title);
      labels.push_back(platform::ResString<Text::kTopicsFor>(title));
      for (const store::Topic& topic : channel.topics) topicTitles.push_back(store::Param(topic.params, "topic_title"));
    }
    // For each channel, item -1 is the channel's own description, followed by one for each topic.
    // Two channels with 3 and 0 topics give 4 + 1 = 5 texts.
    for (int channel = 0; channel < static_cast<int>(page_.Channels().size()); ++channel)
      for (int item = -1; item < static_cast<int>(page_.Channels()[static_cast<size_t>(channel)].topics.size()); ++item)
        descriptions.push_back(page_.Describe(channel, item).text);
    // A title wider than this is the server's mistake: it is cut. Side by side, the lists fit
    // the screen.
    const int screen = wxDisplay(this).GetClientArea().width;
    // The smaller of 90 characters and half the screen less 100. With a 1920-pixel screen and
    // 8-pixel characters: min(720, 910) = 720.
    const int most = std::min(90 * channels_->GetCharWidth(), (screen - 100) / 2);
    channels_->SetMinSize(wxSize(std::clamp(WidestRow(channels_, channelTitles), 200, most), 150));
    // The topics list is also wide enough for the widest "topics for" label, because the label
    // sits above it at the same width.
    const int topics = std::clamp(std::max(WidestRow(topics_, topicTitles), WidestText(topicsLabel_, labels)), 220, most);
    topics_->SetMinSize(wxSize(topics, 150));
    // The label above the topics wraps onto more lines only for a channel title past that.
    topicsLabel_->SetMinSize(wxSize(topics, TallestWrapped(topicsLabel_, labels, topics)));
    const int lines = description_->GetCharHeight();
    // Between 3 and 12 lines tall. With 17-pixel lines that is 51 to 204 pixels, whatever the
    // longest description needs.
    description_->SetMinSize(wxSize(kDescriptionWidth, std::clamp(TallestWrapped(description_, descriptions, kDescriptionWidth),
                                                                  3 * lines, 12 * lines)));
  }

  void BindLists() {
    channels_->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) {
      // Set while the sheet itself checks or selects items, so its own changes never reach page_.
      if (updating_) return;
      page_.SetChannelChecked(event.GetInt(), channels_->IsChecked(event.GetInt()));
      // The rows and boxes are redrawn from page_ after each change, rather than trusting the box
      // the user just clicked.
      ShowChannel();
    });
    topics_->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) {
      if (updating_) return;
      page_.SetTopicChecked(event.GetInt(), topics_->IsChecked(event.GetInt()));
      ShowTopic(event.GetInt());
    });
    for (wxCheckListBox* list : {channels_, topics_})
      list->Bind(wxEVT_LISTBOX_DCLICK, [this, list](wxCommandEvent& event) { Toggle(list, event.GetInt()); });
    channels_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
      // Clicking the channel that is already selected does nothing, so its topic list and topic
      // selection stay as they are.
      if (updating_ || event.GetInt() == page_.SelectedChannel()) return;
      page_.SelectChannel(event.GetInt());
      ShowChannel();
    });
    topics_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
      if (updating_) return;
      page_.SelectTopic(event.GetInt());
      ShowDescription(page_.Current());
    });
  }

  // Shared by double click and Enter: page_ flips the item, then the channel or the topic is shown
  // again.
  void Toggle(wxCheckListBox* list, int item) {
    if (list == channels_) {
      page_.ToggleChannel(item);
      ShowChannel();
    } else {
      page_.ToggleTopic(item);
      ShowTopic(item);
    }
  }

  // Changes made here never run the list rules again.
  template <typename Change>
  void Quietly(Change change) {
    updating_ = true;
    change();
    updating_ = false;
  }

  void RefreshChecks() {
    Quietly([this] {
      // List row i and page_ item i are the same item, for channels and for the shown channel's
      // topics.
      for (unsigned i = 0; i < channels_->GetCount(); ++i) channels_->Check(i, page_.ChannelChecked(i));
      for (unsigned i = 0; i < topics_->GetCount(); ++i) topics_->Check(i, page_.TopicChecked(i));
    });
  }

  static void SelectItem(wxCheckListBox* list, int item) {
    list->SetSelection(item);
    // Scrolls the list so the selected row can be seen.
    list->EnsureVisible(item);
  }

  // The selected channel: its topics, with the first one selected and described.
  void ShowChannel() {
    if (!channels_ || page_.SelectedChannel() < 0) return;
    Quietly([this] {
      SelectItem(channels_, page_.SelectedChannel());
      topicsLabel_->SetLabel(W(page_.TopicsLabel()));
      // The topic rows are rebuilt from scratch for the selected channel.
      topics_->Clear();
      for (const store::Topic& topic : page_.Topics()) topics_->Append(W(store::Param(topic.params, "topic_title")));
      if (!page_.Topics().empty()) SelectItem(topics_, 0);
    });
    // Runs after the rebuild so the new topic rows get their boxes from page_.
    RefreshChecks();
    ShowDescription(page_.Current());
  }

  void ShowTopic(int item) {
    Quietly([this, item] { SelectItem(topics_, item); });
    RefreshChecks();
    ShowDescription(page_.Current());
  }

  // Every time the tab is opened: the empty description (before opt-in, the notice), nothing
  // selected or changed.
  void OnSubscriptionsActivated() {
    // Describe(-1, 0) gives the description with no channel chosen; its notice flag tells whether
    // the opt-in notice is shown instead.
    SubscriptionsPage::Description d = page_.Describe(-1, 0);
    if (d.notice) return ShowNotice(d.noticeText);
    ShowDescription(d);
  }

  void ShowNotice(const std::string& text) {
    notice_->SetLabel(W(text));
    notice_->Wrap(kNoticeWidth);
    // Tall enough for every wrapped line in the large font.
    wxString wrapped = notice_->GetLabel();
    // Wrap inserts the line breaks, so the line count is one more than the number of newlines.
    int lines = 1 + static_cast<int>(std::count(wrapped.begin(), wrapped.end(), '\n'));
    int lineHeight = notice_->GetTextExtent("Ag").y;
    // One extra half line of room. Three lines at 40 pixels give 3 * 40 + 20 = 140.
    notice_->SetMinSize(wxSize(kNoticeWidth, lines * lineHeight + lineHeight / 2));
  }

  void ShowDescription(const SubscriptionsPage::Description& d) {
    // An empty caption puts back the group's usual title.
    describe_->GetStaticBox()->SetLabel(d.caption.empty() ? W(Text::kTopicDescriptionGroup) : W(d.caption));
    description_->SetLabel(W(d.text));  // the label itself wraps it at its width
    // With no link, the label is set to a single space and the control is hidden.
    link_->SetLabel(d.link.empty() ? W(" ") : W(d.link));
    link_->SetURL(W(page_.Website().empty() ? " " : page_.Website()));
    link_->Show(!d.link.empty());
    // The page's own sizer places the label and the link for the new texts; the sheet keeps its size.
    describe_->GetStaticBox()->GetParent()->Layout();
  }

  wxWindow* MakePersonal() {
    auto* panel = new wxPanel(notebook_);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, W(Text::kRemovePersonalGroup));
    for (Text text : {Text::kResetIntro, Text::kResetEffects, Text::kResetCustomChannels}) {
      auto* label = new wxStaticText(box->GetStaticBox(), wxID_ANY, W(text));
      label->Wrap(420);
      box->Add(label, 0, wxALL, 4);
    }
    auto* reset = new wxButton(box->GetStaticBox(), 1040, W(Text::kResetButton));
    // Reset ends the dialog directly, without Leave: no mayLeave_ check and no ReadGeneral.
    reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      if (AskQuestion(this, platform::ResString<Text::kResetQuestion>(), platform::ResString<Text::kResetTitle>(), false))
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
    auto* heading = new wxBoxSizer(wxHORIZONTAL);
    heading->Add(new wxStaticBitmap(panel, wxID_ANY, ApplicationPicture(48)), 0, wxALL, 6);
    auto* lines = new wxBoxSizer(wxVERTICAL);
    auto* name = new wxStaticText(panel, wxID_ANY, W(Text::kAboutName));
    name->SetFont(name->GetFont().Bold());
    name->SetMinSize(name->GetTextExtent(name->GetLabel()));  // the size measured in the bold font
    lines->Add(name, 0, wxBOTTOM, 4);
    lines->Add(new wxStaticText(panel, 1034, W(platform::ResString<Text::kVersionLabel>(std::string(platform::kDisplayVersion)))));
    lines->Add(new wxStaticText(panel, wxID_ANY, W(Text::kCopyright)),
               0, wxTOP, 4);
    heading->Add(lines, 1, wxALIGN_CENTRE_VERTICAL | wxALL, 6);
    sizer->Add(heading, 0, wxEXPAND);
    auto* text = new wxTextCtrl(panel, 1033, W(Text::kAboutText), wxDefaultPosition, wxSize(420, 150),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_AUTO_URL | wxTE_WORDWRAP);
    OpenLinksOnRelease(text);
    sizer->Add(text, 1, wxEXPAND | wxALL, 6);
    // Shows the caller's lastSuccessfulCheck text as it is passed in.
    sizer->Add(new wxStaticText(panel, wxID_ANY,
                                W(platform::ResString<Text::kLastSuccessfulCheck>(environment_.lastSuccessfulCheck))),
               0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    panel->SetSizer(sizer);
    return panel;
  }

  // Help page with an FAQ group and a privacy group, each with a text and a button.
  wxWindow* MakeHelp() {
    auto* panel = new wxPanel(notebook_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    struct Group {
      Text title;
      Text text;
      Text button;
      const char* key;
    } groups[] = {
        {Text::kFaqGroup, Text::kFaqText, Text::kFaqButton, "faq"},
        {Text::kPrivacyGroup, Text::kPrivacyText, Text::kPrivacyButton, "privacy"},
    };
    for (const Group& g : groups) {
      auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, W(g.title));
      auto* text = new wxStaticText(box->GetStaticBox(), wxID_ANY, W(g.text));
      text->Wrap(420);
      box->Add(text, 0, wxALL, 4);
      // The button ID is 1027 for the FAQ group and 1028 for the privacy group.
      auto* button = new wxButton(box->GetStaticBox(), std::string(g.key) == "faq" ? 1027 : 1028, W(g.button));
      // The key is copied into a std::string so the lambda owns its own copy.
      std::string key = g.key;
      button->Bind(wxEVT_BUTTON, [this, key](wxCommandEvent&) {
        // The address comes from HelpAddress, built from the program directory, the key and the
        // web host.
        platform::ShellOpen(HelpAddress(environment_.programDirectory, key, environment_.webHost));
      });
      box->Add(button, 0, wxALL, 4);
      sizer->Add(box, 0, wxEXPAND | wxALL, 6);
    }
    panel->SetSizer(sizer);
    return panel;
  }

  // References into the caller's objects; the dialog never owns them.
  GeneralValues& general_;
  SubscriptionsPage& page_;
  // Copied from the caller; asked on every OK, Cancel or close.
  std::function<bool()> mayLeave_;
  SheetEnvironment environment_;
  wxNotebook* notebook_ = nullptr;
  // The General controls are created by MakeGeneral; the wx windows they belong to own them.
  wxRadioButton* radios_[3] = {};
  wxCheckBox *updates_ = nullptr, *sound_ = nullptr, *autoOpen_ = nullptr, *remind_ = nullptr;
  wxChoice* interval_ = nullptr;
  // Null when the Subscriptions page is only the opt-in notice; OnCharHook and ShowChannel check
  // for that.
  wxCheckListBox *channels_ = nullptr, *topics_ = nullptr;
  wxStaticText *topicsLabel_ = nullptr, *description_ = nullptr, *notice_ = nullptr;
  wxStaticBoxSizer* describe_ = nullptr;
  wxGenericHyperlinkCtrl* link_ = nullptr;
  // True only while Quietly runs a change; the list handlers ignore events while it is set.
  bool updating_ = false;
};

}  // namespace

int RunPreferencesSheet(wxWindow* parent, const std::string& startPage, GeneralValues& general,
                        SubscriptionsPage& subscriptions, const std::function<bool()>& mayLeave,
                        const SheetEnvironment& environment) {
  // Built on the stack, so the GeneralValues and SubscriptionsPage references stay valid while the
  // dialog is shown.
  Sheet sheet(parent, general, subscriptions, mayLeave, environment);
  // Runs before ShowModal, so the dialog opens on the chosen page and channel.
  sheet.Start(startPage);
  sheet.CentreOnParent();
  // Returns the code passed to EndModal by Leave or by the reset button.
  return sheet.ShowModal();
}

}  // namespace app
