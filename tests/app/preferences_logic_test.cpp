/*
 * Tests the preferences sheet's rules: which page a start name opens, how the general values are
 * read from and written back to settings, how help addresses are built, and how the subscriptions
 * page keeps channel boxes in step with their topic boxes. General values go through LoadGeneral,
 * are changed by the same helpers the dialog controls call, and are written with WriteGeneral and
 * read back as strings. The subscriptions fixture builds two channels of two topics each in a
 * temporary home.
 */
#include "app/preferences_logic.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/temp_home.h"

namespace app {
namespace {

TEST(PreferencesRules, StartPagesAndGeneralValues) {
  // Only an empty name gives General; "AppAbout" and "AppHelp" match with their case, so
  // "appabout" and any other name fall to Subscriptions.
  EXPECT_EQ(StartPage(""), SheetPage::General);
  EXPECT_EQ(StartPage("AppAbout"), SheetPage::About);
  EXPECT_EQ(StartPage("appabout"), SheetPage::Subscriptions);
  EXPECT_EQ(StartPage("AppHelp"), SheetPage::Help);
  EXPECT_EQ(StartPage("qorv"), SheetPage::Subscriptions);

  store::Settings settings;
  settings.Set("MessageRemindInterval", "7");
  settings.Set("AutoOpenWindow", "yes");  // not a number: 0
  GeneralValues values = LoadGeneral(settings);
  // A nonzero stored interval turns the reminder on while remindInterval keeps 7, which maps to
  // choice index 2.
  EXPECT_EQ(values.remind, 1);
  EXPECT_EQ(RemindChoiceIndex(values.remindInterval), 2);  // "once a day"
  EXPECT_EQ(RemindChoices()[2].first, "once a day");
  EXPECT_EQ(values.autoOpen, 0);
  // Turning the reminder off writes the interval as "0"; PlayNewMessageSound is written too, as
  // "1" though the test never set it.
  values.remind = 0;
  WriteGeneral(settings, values);
  EXPECT_EQ(settings.Get("MessageRemindInterval"), "0");
  EXPECT_EQ(settings.Get("PlayNewMessageSound"), "1");
}

// The drop-down sets the interval only when the user changes it; a box ticked on "no reminder"
// takes the item shown.
TEST(PreferencesRules, TheRemindIntervalChangesOnlyWhenTheUserChangesIt) {
  // One Settings object serves every case; each case overwrites MessageRemindInterval before
  // loading it.
  store::Settings settings;
  // Traced from the cases: choosing index 0 writes 1, index 3 writes 4, index -1 writes 0, off
  // then on with index 2 gives back 7, and from a stored 0 the index RemindChoiceIndex picks
  // writes 3.
  struct Case {
    const char* stored;
    std::function<void(GeneralValues&)> user;
    const char* written;
  } cases[] = {
      {"7", [](GeneralValues&) {}, "7"},
      {"2", [](GeneralValues&) {}, "2"},
      {"7", [](GeneralValues& v) { ChooseRemindInterval(v, 0); }, "1"},
      {"7", [](GeneralValues& v) { SetRemind(v, false, 2); }, "0"},
      {"7", [](GeneralValues& v) { SetRemind(v, false, 2), SetRemind(v, true, 2); }, "7"},
      {"0", [](GeneralValues& v) { SetRemind(v, true, RemindChoiceIndex(v.remindInterval)); }, "3"},
      {"0", [](GeneralValues& v) { SetRemind(v, true, 3); }, "4"},
      {"1", [](GeneralValues& v) { ChooseRemindInterval(v, -1); }, "0"},
  };
  for (const Case& c : cases) {
    settings.Set("MessageRemindInterval", c.stored);
    GeneralValues values = LoadGeneral(settings);
    c.user(values);
    WriteGeneral(settings, values);
    // The stored and expected strings in the message tell which case failed.
    EXPECT_EQ(settings.Get("MessageRemindInterval"), c.written) << c.stored << " -> " << c.written;
  }
}

TEST(PreferencesRules, HelpAddressesComeFromBrandingIni) {
  testing_support::TempHome home;
  EXPECT_EQ(HelpAddress(home.Path(), "faq", "www.quorvane.com"), "http://www.quorvane.com/vumo/faq");
  EXPECT_EQ(HelpAddress(home.Path(), "privacy", "web"), "http://web/vumo/privacy");
  testing_support::WriteFile(home.Path() + "/branding.ini", "[URL]\nFAQ=https://oem.example/faq\n");
  EXPECT_EQ(HelpAddress(home.Path(), "faq", "web"), "https://oem.example/faq");
}

class SubscriptionsPageTest : public ::testing::Test {
 protected:
  // db_ can use home_.Path() here because members are built in declaration order and home_ is
  // declared first.
  SubscriptionsPageTest() : db_(home_.Path() + "/murmex.dat", false) {
    // Each channel gets a "<code> title" and "About <code>" description, and topics a and b titled
    // "Topic a" and "Topic b".
    for (const char* code : {"QORV", "VESK"}) {
      store::Channel channel(code);
      channel.params = {{"channel_title", std::string(code) + " title"},
                        {"channel_description", "About " + std::string(code)}};
      for (const char* topic : {"a", "b"}) {
        store::Topic t(code);
        t.params = {{"topic", topic}, {"topic_title", std::string("Topic ") + topic}};
        channel.topics.push_back(t);
      }
      channels_.push_back(channel);
    }
    // Only VESK has a web site and only its topic a a description, which the Describe test relies
    // on for the empty link and the default text.
    channels_[1].params["channel_website"] = "http://vesk.example";
    channels_[1].topics[0].params["topic_description"] = "Drivers";
  }
  testing_support::TempHome home_;
  store::Database db_;
  store::ChannelList channels_;
};

TEST_F(SubscriptionsPageTest, ChannelBoxesFollowTheirTopics) {
  // The empty braces are an empty set of subscriptions; with true, Describe gives descriptions
  // rather than the notice.
  SubscriptionsPage page(channels_, {}, db_, true);
  // The code is matched ignoring case, and an unknown code returns false; selecting alone is not a
  // change.
  EXPECT_TRUE(page.SelectChannelByCode("vesk"));
  EXPECT_EQ(page.SelectedChannel(), 1);
  EXPECT_EQ(page.TopicsLabel(), "Topics for VESK title");
  EXPECT_FALSE(page.Changed());
  // Checking a channel checks all its topics; the channel stays checked while any topic is
  // checked.
  page.SetChannelChecked(1, true);
  EXPECT_TRUE(page.ChannelChecked(1));
  EXPECT_TRUE(page.TopicChecked(0) && page.TopicChecked(1));
  page.SetTopicChecked(0, false);
  EXPECT_TRUE(page.ChannelChecked(1));
  page.SetTopicChecked(1, false);
  EXPECT_FALSE(page.ChannelChecked(1));  // the last topic unchecked clears the channel
  page.SetTopicChecked(1, true);
  EXPECT_TRUE(page.ChannelChecked(1));   // one topic checks the channel
  page.SetChannelChecked(1, false);
  EXPECT_EQ(page.TopicSubscriptionCount(), 0u);
  EXPECT_TRUE(page.Changed());
  EXPECT_FALSE(page.SelectChannelByCode("NONE"));
}

// Activation toggles the box through the same rules as a click on it.
TEST_F(SubscriptionsPageTest, ActivatingAnItemTogglesItsBox) {
  // Toggling an unchecked topic checks it and so its channel; toggling the channel then clears
  // both topics and toggling again checks both, giving 2.
  SubscriptionsPage page(channels_, {}, db_, true);
  page.SelectChannel(0);
  EXPECT_FALSE(page.Changed());
  page.ToggleTopic(1);
  EXPECT_TRUE(page.TopicChecked(1));
  EXPECT_TRUE(page.ChannelChecked(0));
  EXPECT_TRUE(page.Changed());
  page.ToggleChannel(0);  // checked: unchecking clears every topic
  EXPECT_EQ(page.TopicSubscriptionCount(), 0u);
  page.ToggleChannel(0);
  EXPECT_EQ(page.TopicSubscriptionCount(), 2u);
}

// A stored subscription to topic a starts QORV checked; selecting the unsubscribed VESK is no
// change, but selecting QORV is.
TEST_F(SubscriptionsPageTest, SelectingASubscribedChannelCountsAsAChange) {
  store::Subscriptions subs;
  store::Add(subs, store::NewTopicSubscription(db_, "a", "QORV"));
  SubscriptionsPage page(channels_, subs, db_, true);
  EXPECT_TRUE(page.ChannelChecked(0));
  page.SelectChannel(1);
  EXPECT_FALSE(page.Changed());
  page.SelectChannel(0);
  EXPECT_TRUE(page.Changed());
}

TEST_F(SubscriptionsPageTest, DescriptionsAndTheNoticeBeforeOptIn) {
  SubscriptionsPage page(channels_, {}, db_, true);
  // A topic index of -1 describes the channel; a topic index past the last, as 5, gives an empty
  // caption.
  auto channel = page.Describe(1, -1);
  EXPECT_EQ(channel.caption, "Channel: VESK title");
  EXPECT_EQ(channel.text, "About VESK");
  EXPECT_EQ(channel.link, "More info about VESK title");
  EXPECT_EQ(page.Describe(0, -1).link, "");  // no web site
  EXPECT_EQ(page.Describe(1, 0).caption, "Topic: Topic a");
  EXPECT_EQ(page.Describe(1, 0).text, "Drivers");
  EXPECT_EQ(page.Describe(1, 1).text, "No description was supplied for Topic b");
  EXPECT_EQ(page.Describe(1, 5).caption, "");

  // With false every description is replaced by the notice; only its first 40 characters are
  // compared.
  SubscriptionsPage before(channels_, {}, db_, false);
  auto notice = before.Describe(1, -1);
  EXPECT_TRUE(notice.notice);
  EXPECT_EQ(notice.noticeText.substr(0, 40), "Channels and topics are not available un");
}

}  // namespace
}  // namespace app
