/*
 * Converts the General page's values to and from stored settings, with each value parsed as an
 * int32 on load and written back as decimal text. It also maps the sheet's start page, the
 * reminder drop-down and the Help addresses. SubscriptionsPage keeps the channel list, a working
 * copy of the subscriptions that store functions edit, the selected channel and topic indexes (-1
 * for none) and a changed flag. Topics() reads the selected channel, so topic calls act on
 * whatever SelectChannel chose last, and indexes that come from the sheet are range-checked first.
 */
#include "app/preferences_logic.h"

#include "platform/ini_file.h"
#include "platform/res_string.h"
#include "platform/text.h"

namespace app {

using platform::ResString;
using platform::Text;

// The comparisons are exact: "AppHelp" gives Help, but "apphelp" or any other non-empty text gives
// Subscriptions.
SheetPage StartPage(const std::string& startPage) {
  if (startPage.empty()) return SheetPage::General;
  if (startPage == "AppAbout") return SheetPage::About;
  if (startPage == "AppHelp") return SheetPage::Help;
  return SheetPage::Subscriptions;
}

GeneralValues LoadGeneral(const store::Settings& settings) {
  using store::Setting;
  auto number = [&](Setting setting) { return platform::ParseInt32(settings.Get(setting)); };
  GeneralValues values;
  values.sound = number(Setting::kPlayNewMessageSound);
  values.frequency = number(Setting::kUpdateFrequency);
  values.remindInterval = number(Setting::kMessageRemindInterval);
  values.autoOpen = number(Setting::kAutoOpenWindow);
  values.automaticUpdates = number(Setting::kAutomaticUpdates);
  // The remind box is not stored: it is derived from the interval, so a stored interval of 0 loads
  // with the box cleared.
  values.remind = values.remindInterval != 0;
  return values;
}

void WriteGeneral(store::Settings& settings, const GeneralValues& values) {
  settings.Set(store::Setting::kPlayNewMessageSound, std::to_string(values.sound));
  settings.Set(store::Setting::kUpdateFrequency, std::to_string(values.frequency));
  settings.Set(store::Setting::kAutoOpenWindow, std::to_string(values.autoOpen));
  // A cleared box writes 0, which LoadGeneral reads back as remind off; for example remind 1 with
  // interval 3 writes "3", remind 0 with interval 3 writes "0".
  settings.Set(store::Setting::kMessageRemindInterval, std::to_string(values.remind == 1 ? values.remindInterval : 0));
  settings.Set(store::Setting::kAutomaticUpdates, std::to_string(values.automaticUpdates));
}

std::vector<std::pair<std::string, int>> RemindChoices() {
  return {{ResString<Text::kRemindHourly>(), 1}, {ResString<Text::kRemindSixHours>(), 2}, {ResString<Text::kRemindDaily>(), 3}, {ResString<Text::kRemindWeekly>(), 4}};
}

// Linear search over the data values 1..4: interval 4 gives index 3, while 0 or any unknown value
// falls through to index 2.
int RemindChoiceIndex(int interval) {
  auto choices = RemindChoices();
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i].second == interval) return static_cast<int>(i);
  return 2;  // "once a day"
}

// Choice 0 gives interval 1; -1 or any index past the last item clears the interval to 0.
void ChooseRemindInterval(GeneralValues& values, int choice) {
  auto choices = RemindChoices();
  values.remindInterval = choice >= 0 && static_cast<size_t>(choice) < choices.size()
                              ? choices[static_cast<size_t>(choice)].second
                              : 0;
}

// Ticking with interval 0 while item 2 shows sets interval 3; ticking with a stored interval of 4
// keeps 4.
void SetRemind(GeneralValues& values, bool checked, int shown) {
  values.remind = checked;
  if (checked && values.remindInterval == 0) ChooseRemindInterval(values, shown);
}

std::string HelpAddress(const std::string& programDirectory, const std::string& key,
                        const std::string& webHost) {
  // A non-empty value from the branding file wins; an empty or missing one falls back to the web
  // host.
  std::string address = platform::ReadIniValue(programDirectory + "/branding.ini", "url", key);
  if (!address.empty()) return address;
  // Any key other than "faq" gets the privacy path.
  return "http://" + webHost + (key == "faq" ? "/vumo/faq" : "/vumo/privacy");
}

SubscriptionsPage::SubscriptionsPage(store::ChannelList channels, store::Subscriptions workingCopy,
                                     store::Database& db, bool optedIn)
    : channels_(std::move(channels)), working_(std::move(workingCopy)), db_(db), optedIn_(optedIn) {}

bool SubscriptionsPage::ChannelChecked(size_t channel) const {
  if (channel >= channels_.size()) return false;
  // A channel counts as checked when the working copy holds any subscription under its code.
  return store::HasSubscriptions(working_, channels_[channel].code);
}

const store::TopicList& SubscriptionsPage::Topics() const {
  // The function-local empty list lets Topics() return a reference while no channel is selected.
  static const store::TopicList none;
  return selected_ < 0 ? none : channels_[static_cast<size_t>(selected_)].topics;
}

bool SubscriptionsPage::TopicChecked(size_t topic) const {
  return topic < Topics().size() && store::IsSubscribed(working_, Topics()[topic]);
}

std::string SubscriptionsPage::TopicsLabel() const {
  std::string title = selected_ < 0 ? "" : store::Param(channels_[static_cast<size_t>(selected_)].params, "channel_title");
  return ResString<Text::kTopicsFor>(title);
}

SubscriptionsPage::Description SubscriptionsPage::Describe(int channel, int item) const {
  Description d;
  // Before opt-in only the notice is filled, whatever the indexes.
  if (!optedIn_) {
    d.notice = true;
    d.noticeText = ResString<Text::kSubscriptionsBeforeOptIn>();
    return d;
  }
  if (channel < 0 || static_cast<size_t>(channel) >= channels_.size()) return d;
  const store::Channel& c = channels_[static_cast<size_t>(channel)];
  if (item == -1) {
    std::string title = store::Param(c.params, "channel_title");
    // A channel without a title gives an empty Description, with no caption, text or link.
    if (title.empty()) return d;
    d.caption = ResString<Text::kChannelCaption>(title);
    if (!store::Param(c.params, "channel_website").empty()) d.link = ResString<Text::kMoreInfoAbout>(title);
    d.text = store::Param(c.params, "channel_description");
  } else if (item >= 0 && static_cast<size_t>(item) < c.topics.size()) {
    const store::Topic& topic = c.topics[static_cast<size_t>(item)];
    std::string title = store::Param(topic.params, "topic_title");
    d.caption = ResString<Text::kTopicCaption>(title);
    d.text = store::Param(topic.params, "topic_description");
    // A topic without a description gets a generated text built from its title.
    if (d.text.empty()) d.text = ResString<Text::kNoTopicDescription>(title);
  }
  return d;
}

void SubscriptionsPage::SelectChannel(int channel) {
  if (channel < 0 || static_cast<size_t>(channel) >= channels_.size()) return;
  selected_ = channel;
  // Selecting a channel resets the topic selection to its first topic, or to -1 when it has none.
  selectedTopic_ = Topics().empty() ? -1 : 0;
  // Listing the topics sets their boxes, which the page takes as a change when any is checked.
  for (size_t i = 0; i < Topics().size(); ++i)
    if (TopicChecked(i)) changed_ = true;
}

bool SubscriptionsPage::SelectChannelByCode(const std::string& code) {
  auto found = store::FindChannel(channels_, code);
  if (found == channels_.end()) return false;
  SelectChannel(static_cast<int>(found - channels_.begin()));
  return true;
}

void SubscriptionsPage::Subscribe(const store::Topic& topic, const std::string& channelCode) {
  // The new subscription is created through the database and added to the working copy only; the
  // stored subscriptions are untouched here.
  store::Add(working_, store::NewTopicSubscription(db_, store::TopicCode(topic), channelCode));
}

void SubscriptionsPage::SetChannelChecked(int channel, bool checked) {
  if (channel < 0 || static_cast<size_t>(channel) >= channels_.size()) return;
  const store::Channel& c = channels_[static_cast<size_t>(channel)];
  // Ticking subscribes every topic of the channel and clearing removes all of its subscriptions;
  // the channel is then reselected so the topic list and its boxes follow.
  if (checked)
    for (const store::Topic& topic : c.topics) Subscribe(topic, c.code);
  else
    store::UnsubscribeChannel(working_, c.code);
  SelectChannel(channel);
  changed_ = true;
}

void SubscriptionsPage::SelectTopic(int topic) {
  if (topic >= 0 && static_cast<size_t>(topic) < Topics().size()) selectedTopic_ = topic;
}

void SubscriptionsPage::SetTopicChecked(int topic, bool checked) {
  changed_ = true;
  if (topic < 0 || static_cast<size_t>(topic) >= Topics().size()) return;
  selectedTopic_ = topic;
  const store::Topic& t = Topics()[static_cast<size_t>(topic)];
  if (checked)
    Subscribe(t, t.channelCode);
  else
    store::Unsubscribe(working_, t);
  // The channel's box follows its topics (ChannelChecked reads the working copy).
}

std::string SubscriptionsPage::Website() const {
  return selected_ < 0 ? "" : store::Param(channels_[static_cast<size_t>(selected_)].params, "channel_website");
}

}  // namespace app
