#pragma once
// The rules of the preferences sheet: the General page's values and how they map to the
// settings, the start-page rule, the leaving check, the Help page's addresses, and the
// Subscriptions page, which edits a working copy of the subscriptions. Toolkit-free; the wx sheet
// shows the pages and reports the user's actions here. User-interface thread only.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/catalogue.h"
#include "store/database.h"
#include "store/settings.h"
#include "store/subscriptions.h"

namespace app {

// Results of the sheet.
inline constexpr int kSheetOk = 1;
inline constexpr int kSheetCancel = 2;
inline constexpr int kSheetReset = 1040;

// Pages in order.
enum class SheetPage { General = 0, Subscriptions = 1, PersonalInformation = 2, About = 3, Help = 4 };

// "" → General, "AppAbout" → About, "AppHelp" → Help (both exact), anything else → Subscriptions.
SheetPage StartPage(const std::string& startPage);

struct GeneralValues {
  int sound = 0;
  int frequency = 0;  // radio index 0..2
  int autoOpen = 0;
  int remind = 0;
  int remindInterval = 0;  // 0..4
  int automaticUpdates = 0;
};

GeneralValues LoadGeneral(const store::Settings& settings);
// Writes the five settings, in the sheet's order; the interval only when remind is checked.
void WriteGeneral(store::Settings& settings, const GeneralValues& values);

// The reminder drop-down: its texts with their data (1..4), and the item to select for an
// interval (the one with that data, else "once a day").
std::vector<std::pair<std::string, int>> RemindChoices();
int RemindChoiceIndex(int interval);
// The user picked drop-down item `choice` (-1 for none): the interval becomes its data, or 0.
void ChooseRemindInterval(GeneralValues& values, int choice);
// The user ticked or cleared the remind box while the drop-down shows item `shown`. A box ticked
// on an interval the drop-down never set (0: no reminder was stored) takes the item shown, so
// OK writes what the user sees; a stored interval is kept until the drop-down is changed.
void SetRemind(GeneralValues& values, bool checked, int shown);

// The Help page's addresses from "branding.ini" beside the program (section "url"), with the
// vendor's defaults.
std::string HelpAddress(const std::string& programDirectory, const std::string& key,
                        const std::string& webHost);

class SubscriptionsPage {
 public:
  struct Description {
    bool notice = false;  // before opt-in only the notice shows
    std::string noticeText, caption, text, link;
  };

  SubscriptionsPage(store::ChannelList channels, store::Subscriptions workingCopy,
                    store::Database& db, bool optedIn);

  const store::ChannelList& Channels() const { return channels_; }
  bool OptedIn() const { return optedIn_; }
  bool ChannelChecked(size_t channel) const;
  int SelectedChannel() const { return selected_; }
  const store::TopicList& Topics() const;  // of the selected channel
  bool TopicChecked(size_t topic) const;
  std::string TopicsLabel() const;
  // The description area for a channel and an item: -1 the channel itself, 0.. one of its topics.
  Description Describe(int channel, int item) const;
  Description Current() const { return Describe(selected_, selectedTopic_); }

  // The user's actions.
  void SelectChannel(int channel);
  bool SelectChannelByCode(const std::string& code);
  void SetChannelChecked(int channel, bool checked);
  void SelectTopic(int topic);
  void SetTopicChecked(int topic, bool checked);
  // Item activation (double click, Enter, Space) toggles the item's box.
  void ToggleChannel(int channel) { SetChannelChecked(channel, !ChannelChecked(static_cast<size_t>(channel))); }
  void ToggleTopic(int topic) { SetTopicChecked(topic, !TopicChecked(static_cast<size_t>(topic))); }
  // The channel's web site, "" when it has none.
  std::string Website() const;

  bool Changed() const { return changed_; }
  const store::Subscriptions& WorkingCopy() const { return working_; }
  size_t TopicSubscriptionCount() const { return working_.byKey.size(); }

 private:
  void Subscribe(const store::Topic& topic, const std::string& channelCode);

  store::ChannelList channels_;
  store::Subscriptions working_;
  store::Database& db_;
  bool optedIn_;
  int selected_ = -1;
  int selectedTopic_ = -1;
  bool changed_ = false;
};

}  // namespace app
