/*
 * Tests that channels and topics round-trip through the store. SaveChannel writes a channel with
 * its topics and gives new topic ids back to the caller; LoadChannel, LoadTopic and
 * LoadAllChannels read them back, and FindChannel and FindTopic search loaded lists ignoring case.
 * The tests pin down that titles and key fields sit in their own columns rather than in parameter
 * rows, that topics and channels come back ordered by title in code-unit order with untitled
 * topics left out, and that missing rows load as bare values carrying only the code or id asked
 * for.
 */
#include "store/catalogue.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace store {
namespace {

// The channel and code go in as mfgr and topic params; an empty title leaves topic_title unset,
// and such a topic is not loaded back.
Topic MakeTopic(const std::string& channel, const std::string& code, const std::string& title) {
  Topic topic(channel);
  topic.params = {{"mfgr", channel}, {"topic", code}};
  if (!title.empty()) topic.params["topic_title"] = title;
  return topic;
}

class CatalogueTest : public StoreTest {};

TEST_F(CatalogueTest, ChannelRoundTripsWithTopicsOrderedByTitle) {
  Channel channel("VESK");
  // Double quotes, an apostrophe and non-ASCII text check that values survive SQL quoting
  // unchanged.
  channel.params = {{"channel_title", "Vesk's \"Own\" Channel"},
                    {"channel_website", "https://vesk.example/ü"},
                    {"channel_filter", "(true)"}};
  channel.topics = {MakeTopic("VESK", "support", "alpha"), MakeTopic("VESK", "news", "Zeta"),
                    MakeTopic("VESK", "hidden", "")};
  channel.topics[0].params["topic_description"] = "It's all about — support";
  // Given out of order on purpose: they load back sorted.
  channel.topics[0].fields = {"SERN", "MODL"};
  SaveChannel(db(), channel);
  EXPECT_FALSE(channel.topics[0].topicId.empty());  // ids given back to the caller
  // Reopening makes the load below go through a fresh connection, so it can only see what was
  // written.
  Reopen();

  Channel loaded = LoadChannel(db(), "VESK");
  EXPECT_EQ(loaded.params, channel.params);
  // Code-unit order puts "Zeta" before "alpha"; a topic without a title is never loaded.
  ASSERT_EQ(loaded.topics.size(), 2u);
  EXPECT_EQ(TopicCode(loaded.topics[0]), "news");
  EXPECT_EQ(TopicCode(loaded.topics[1]), "support");
  const Topic& support = loaded.topics[1];
  EXPECT_EQ(support.channelCode, "VESK");
  EXPECT_EQ(Param(support.params, "topic_description"), "It's all about — support");
  EXPECT_EQ(Param(support.params, "mfgr"), "VESK");
  // Field rows come back in the table's key order.
  EXPECT_EQ(support.fields, (std::vector<std::string>{"MODL", "SERN"}));
  EXPECT_EQ(support.topicId, channel.topics[0].topicId);
}

TEST_F(CatalogueTest, TitleAndKeysLiveInTheirOwnColumnsOnly) {
  Channel untitled("ACME");
  SaveChannel(db(), untitled);
  EXPECT_EQ(Scalar("SELECT title FROM Channel WHERE mfgr='ACME'", "title"), "");
  EXPECT_EQ(Param(LoadChannel(db(), "ACME").params, "channel_title"), "");

  Channel channel("QORV");
  channel.params = {{"other", "x"}, {"channel_title", "Quorvane"}};
  channel.topics = {MakeTopic("QORV", "vumo", "VUMO")};
  SaveChannel(db(), channel);
  EXPECT_EQ(Scalar("SELECT title FROM Channel WHERE mfgr='QORV'", "title"), "Quorvane");
  // channel_title lives only in the title column and mfgr and topic never become TopicParam rows,
  // yet the loaded params still equal the saved ones.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM ChannelParam WHERE param='channel_title'", "n"), "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM TopicParam WHERE param IN ('mfgr','topic')", "n"),
            "0");
  EXPECT_EQ(LoadChannel(db(), "QORV").params, channel.params);
}

TEST_F(CatalogueTest, SavingANewTopicTwiceReusesItsRow) {
  Topic first = MakeTopic("VESK", "support", "Support");
  // The copy has no id either, so its save must land on the row the first save made instead of
  // adding a second one.
  Topic again = first;
  EXPECT_TRUE(SaveTopic(db(), first));
  EXPECT_TRUE(SaveTopic(db(), again));
  // Topic ids are numbered from 1.
  EXPECT_EQ(first.topicId, "1");
  EXPECT_EQ(again.topicId, "1");
  Topic other = MakeTopic("VESK", "news", "News");
  EXPECT_TRUE(SaveTopic(db(), other));
  EXPECT_EQ(other.topicId, "2");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM Topic", "n"), "2");
}

TEST_F(CatalogueTest, MissingRowsLoadAsBareValues) {
  Channel channel = LoadChannel(db(), "NONE");
  EXPECT_EQ(channel.code, "NONE");
  EXPECT_TRUE(channel.params.empty());
  // No topic 99 exists; the result holds just the given id and the channel's code.
  Topic topic = LoadTopic(db(), "99", channel);
  EXPECT_EQ(topic.topicId, "99");
  EXPECT_EQ(topic.channelCode, "NONE");
  EXPECT_TRUE(topic.params.empty());
}

TEST_F(CatalogueTest, AllChannelsComeOrderedByTitleAndAreFoundIgnoringCase) {
  // Code-unit order puts the lowercase "acme" after "Quorvane" and "Vesk", giving QORV, VESK,
  // ACME.
  for (auto [code, title] : {std::pair{"VESK", "Vesk"}, {"QORV", "Quorvane"}, {"ACME", "acme"}}) {
    Channel channel(code);
    channel.params["channel_title"] = title;
    SaveChannel(db(), channel);
  }
  ChannelList all = LoadAllChannels(db());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].code, "QORV");
  EXPECT_EQ(all[1].code, "VESK");
  EXPECT_EQ(all[2].code, "ACME");
  // Matching ignores case; a code not present gives end().
  EXPECT_EQ(FindChannel(all, "qorv") - all.begin(), 0);
  EXPECT_EQ(FindChannel(all, "none"), all.end());

  TopicList topics = {MakeTopic("QORV", "vumo", "t")};
  EXPECT_EQ(FindTopic(topics, "VUMO"), topics.begin());
  EXPECT_EQ(FindTopic(topics, "other"), topics.end());
}

}  // namespace
}  // namespace store
