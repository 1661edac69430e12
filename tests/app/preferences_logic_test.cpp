#include "app/preferences_logic.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace app {
namespace {

TEST(PreferencesRules, StartPagesAndGeneralValues) {
  EXPECT_EQ(StartPage(""), SheetPage::General);
  EXPECT_EQ(StartPage("AppAbout"), SheetPage::About);
  EXPECT_EQ(StartPage("appabout"), SheetPage::Subscriptions);
  EXPECT_EQ(StartPage("AppHelp"), SheetPage::Help);
  EXPECT_EQ(StartPage("qorv"), SheetPage::Subscriptions);

  store::Settings settings;
  settings.Set("MessageRemindInterval", "7");
  settings.Set("AutoOpenWindow", "yes");  // not a number: 0
  GeneralValues values = LoadGeneral(settings);
  EXPECT_EQ(values.remind, 1);
  EXPECT_EQ(RemindChoiceIndex(values.remindInterval), 2);  // "once a day"
  EXPECT_EQ(RemindChoices()[2].first, "once a day");
  EXPECT_EQ(values.autoOpen, 0);
  values.remind = 0;
  WriteGeneral(settings, values);
  EXPECT_EQ(settings.Get("MessageRemindInterval"), "0");
  EXPECT_EQ(settings.Get("PlayNewMessageSound"), "1");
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
  SubscriptionsPageTest() : db_(home_.Path() + "/murmex.dat", false) {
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
    channels_[1].params["channel_website"] = "http://vesk.example";
    channels_[1].topics[0].params["topic_description"] = "Drivers";
  }
  testing_support::TempHome home_;
  store::Database db_;
  store::ChannelList channels_;
};

TEST_F(SubscriptionsPageTest, ChannelBoxesFollowTheirTopics) {
  SubscriptionsPage page(channels_, {}, db_, true);
  EXPECT_TRUE(page.SelectChannelByCode("vesk"));
  EXPECT_EQ(page.SelectedChannel(), 1);
  EXPECT_EQ(page.TopicsLabel(), "Topics for VESK title");
  EXPECT_FALSE(page.Changed());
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
  auto channel = page.Describe(1, -1);
  EXPECT_EQ(channel.caption, "Channel: VESK title");
  EXPECT_EQ(channel.text, "About VESK");
  EXPECT_EQ(channel.link, "More info about VESK title");
  EXPECT_EQ(page.Describe(0, -1).link, "");  // no web site
  EXPECT_EQ(page.Describe(1, 0).caption, "Topic: Topic a");
  EXPECT_EQ(page.Describe(1, 0).text, "Drivers");
  EXPECT_EQ(page.Describe(1, 1).text, "No description was supplied for Topic b");
  EXPECT_EQ(page.Describe(1, 5).caption, "");

  SubscriptionsPage before(channels_, {}, db_, false);
  auto notice = before.Describe(1, -1);
  EXPECT_TRUE(notice.notice);
  EXPECT_EQ(notice.noticeText.substr(0, 40), "Channels and topics are not available un");
}

}  // namespace
}  // namespace app
