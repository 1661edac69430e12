#include <gtest/gtest.h>

#include "platform/date_time.h"
#include "server/reply_parsers.h"
#include "server/rpc_xml.h"
#include "server/server_connection.h"
#include "support/raw_http_server.h"

namespace server {
namespace {

using testing_support::HttpReply;
using testing_support::RawHttpServer;

// Unlike the wrapper in the call tests, this one also adds a full 200 HTTP reply around the value.
std::string Response(const std::string& value) {
  return HttpReply("200 OK", "<?xml version=\"1.0\"?><methodResponse><params><param>" + value +
                                 "</param></params></methodResponse>");
}

// The XML body of the one request the server received.
std::string RequestBody(RawHttpServer& server) {
  // at throws std::out_of_range if no request arrived; the body starts after the first blank line.
  std::string request = server.Requests().at(0);
  return request.substr(request.find("\r\n\r\n") + 4);
}

// A string member as the writer puts it (an empty string is an empty element).
std::string S(const std::string& name, const std::string& value) {
  std::string text = value.empty() ? "<string/>" : "<string>" + value + "</string>";
  return "<member><name>" + name + "</name><value>" + text + "</value></member>";
}
// The int counterpart of S; negative values keep their minus sign, as lastCheck -1 shows.
std::string I(const std::string& name, int value) {
  return "<member><name>" + name + "</name><value><int>" + std::to_string(value) +
         "</int></value></member>";
}

// The topic code in params is what the request sends as topic, and fields chooses which record
// fields are sent.
model::Topic MakeTopic(const std::string& code, std::vector<std::string> fields) {
  model::Topic topic("VESK");
  topic.params = {{"mfgr", "VESK"}, {"topic", code}};
  topic.fields = std::move(fields);
  return topic;
}

TEST(GetOffersForRecords, SendsRecordsAndTopicsInTheWireShape) {
  RawHttpServer server(Response(
      "<value><array><data>"
      "<value><struct>" + S("ID", "42") + S("name", "support") + S("Offer", "New driver") +
      S("url", "http://x/?a=1&amp;b=2") + "</struct></value>"
      "<value><string>not a struct</string></value>"
      "</data></array></value>"));
  ServerConnection connection(server.Url(), HostInfo("DEU", "DE"));
  ClientInfo info = {{"ctry", "US"}, {"mfgr", "VESK"}, {"usid", "u-1"}};
  // records[1] stays empty to show that a record without the listed fields still sends them, as
  // empty strings.
  model::RecordList records(2);
  // MFGR is in no topic's fields, so it is left out; SERN and MODL are sent in name order, not in
  // the order given here.
  records[0].fields = {{"MFGR", "VESK"}, {"SERN", "A1 & <b>"}, {"MODL", "Zürich"}};
  model::TopicList topics = {MakeTopic("support", {"SERN", "MODL"}), MakeTopic("news", {"MODL"}),
                             MakeTopic("plain", {})};
  model::Subscriptions subs;
  model::TopicSubscription sub;
  sub.mfgr = "VESK";
  sub.topic = "support";
  sub.firstCheck = 100;
  sub.lastDownload = 4294967296LL + 5;  // only the low 32 bits travel
  model::Add(subs, sub);

  // Taken before the call so it can be compared with the added date that the parser stamps on the
  // offer.
  std::string today = platform::FormatLocalTime(platform::Now(), "%Y-%m-%d");
  model::MessageList offers = connection.GetOffersForRecords(info, records, topics, subs, "u-1");

  // Only support has a subscription. Its lastDownload travels as lastCheck, where 4294967296 + 5
  // keeps its low 32 bits, 5, and firstCheck is its 100. Topics without a subscription send -1 for
  // both. This same topics array is repeated inside every record.
  std::string topicEntries =
      "<member><name>topics</name><value><array><data>"
      "<value><struct>" + S("topic", "support") + I("lastCheck", 5) + I("firstCheck", 100) +
      "</struct></value>"
      "<value><struct>" + S("topic", "news") + I("lastCheck", -1) + I("firstCheck", -1) +
      "</struct></value>"
      "<value><struct>" + S("topic", "plain") + I("lastCheck", -1) + I("firstCheck", -1) +
      "</struct></value>"
      "</data></array></value></member>";
  // USID in each record's data comes from the last argument of the call, not from the info struct.
  std::string expected =
      "<?xml version=\"1.0\"?><methodCall><methodName>getOffersForRecords</methodName><params>"
      "<param><value><struct>" + S("ctry", "US") + S("mfgr", "VESK") + S("usid", "u-1") +
      "</struct></value></param>"
      "<param><value><array><data>"
      "<value><struct><member><name>data</name><value><struct>" + S("MODL", "Zürich") +
      S("SERN", "A1 &#38; &#60;b&#62;") + S("USID", "u-1") + "</struct></value></member>" +
      topicEntries + "</struct></value>"
      "<value><struct><member><name>data</name><value><struct>" + S("MODL", "") + S("SERN", "") +
      S("USID", "u-1") + "</struct></value></member>" + topicEntries + "</struct></value>"
      "</data></array></value></param></params></methodCall>";
  EXPECT_EQ(RequestBody(server), expected);
  // The connection's user agent is the one of the host information it was given.
  EXPECT_NE(server.Requests().at(0).find("\r\nUser-Agent: VUMO Client/1.20 (Linux; Linux " +
                                         OsVersionText() + "; DEU; DE; r3792)\r\n"),
            std::string::npos);

  // Of the two array items only the struct becomes an offer; the string item is dropped.
  ASSERT_EQ(offers.messages.size(), 1u);
  const model::Message& offer = offers.messages[0];
  EXPECT_EQ(offer.id, "42");
  // Members are renamed: Offer becomes title and name becomes topic, while ID fills id. mfgr and
  // added are filled in although the reply has neither, and url has its entity reference resolved.
  EXPECT_EQ(offer.params, (std::map<std::string, std::string>{{"topic", "support"},
                                                              {"title", "New driver"},
                                                              {"url", "http://x/?a=1&b=2"},
                                                              {"mfgr", "VESK"},
                                                              {"added", today}}));
  EXPECT_TRUE(offer.dirty && offer.unread && !offer.deleted);
  EXPECT_EQ(offer.msgorder, -1);
}

TEST(GetOffersForRecords, WithoutFieldsEachRecordSendsOnlyTheInstallationId) {
  RawHttpServer server(Response("<value><string>no offers</string></value>"));
  ServerConnection connection(server.Url(), HostInfo());
  model::RecordList records(1);
  model::MessageList offers = connection.GetOffersForRecords(
      {{"mfgr", "QORV"}}, records, {MakeTopic("vumo", {})}, {}, "id");
  EXPECT_TRUE(offers.messages.empty());  // a reply that is not an array is no offers
  // With no topic fields, the data struct holds USID alone.
  EXPECT_NE(RequestBody(server).find("<member><name>data</name><value><struct>" + S("USID", "id") +
                                     "</struct>"),
            std::string::npos);
}

// Channel codes are uppercased, topic codes and member names are lowercased, and items that are
// not structs are skipped at both levels.
TEST(GetAllChannelsWithInfo, ParsesChannelsInReplyOrder) {
  RawHttpServer server(Response(
      "<value><array><data>"
      "<value><struct>" + S("MFGR", "vesk") + S("Channel_Title", "Vesk") +
      "<member><name>Topics</name><value><array><data>"
      "<value><struct>" + S("Topic", "Support") + S("topic_title", "Support") +
      "<member><name>fields</name><value><array><data><value>SERN</value><value>Model</value>"
      "</data></array></value></member></struct></value>"
      "<value><string>skipped</string></value>"
      "</data></array></value></member></struct></value>"
      "<value><struct><member><name>topics</name><value><array><data><value><struct>" +
      S("topic", "early") + "</struct></value></data></array></value></member>" + S("mfgr", "acme") +
      "<member><name>topics2</name><value><int>5</int></value></member>"
      "</struct></value>"
      "<value><int>1</int></value>"
      "</data></array></value>"));
  ServerConnection connection(server.Url(), HostInfo());
  model::ChannelList channels = connection.GetAllChannelsWithInfo({{"lang", "ENU"}});
  EXPECT_EQ(RequestBody(server),
            "<?xml version=\"1.0\"?><methodCall><methodName>getAllChannelsWithInfo</methodName>"
            "<params><param><value><struct>" + S("lang", "ENU") +
                "</struct></value></param></params></methodCall>");
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].code, "VESK");
  // MFGR becomes the channel code and leaves params; Topics becomes the topics list.
  EXPECT_EQ(channels[0].params, (model::ParamMap{{"channel_title", "Vesk"}}));
  ASSERT_EQ(channels[0].topics.size(), 1u);
  const model::Topic& topic = channels[0].topics[0];
  // The topic's mfgr param is the uppercased channel code, and its topic value is lowercased while
  // topic_title keeps its case.
  EXPECT_EQ(topic.params, (model::ParamMap{{"mfgr", "VESK"}, {"topic", "support"},
                                           {"topic_title", "Support"}}));
  EXPECT_EQ(topic.channelCode, "VESK");
  EXPECT_EQ(topic.fields, (std::vector<std::string>{"SERN", "Model"}));
  // Topics read before the channel's code carry the code known then: none.
  EXPECT_EQ(channels[1].code, "ACME");
  EXPECT_EQ(channels[1].topics[0].channelCode, "");
  EXPECT_EQ(model::Param(channels[1].topics[0].params, "mfgr"), "");
  // A member that is not a topics array stays in params as text.
  EXPECT_EQ(model::Param(channels[1].params, "topics2"), "5");
}

TEST(RegisterNewClient, AcceptsOnlyABoolean) {
  {
    // Only a boolean reply counts as an answer; the i4 1 below is refused.
    RawHttpServer server(Response("<value><boolean>1</boolean></value>"));
    ServerConnection connection(server.Url(), HostInfo());
    EXPECT_TRUE(connection.RegisterNewClient({{"vers", "0120"}}, "u-1", "VESK"));
    EXPECT_EQ(RequestBody(server),
              "<?xml version=\"1.0\"?><methodCall><methodName>registerNewClient</methodName>"
              "<params><param><value><struct>" + S("vers", "0120") +
                  "</struct></value></param><param><value><string>u-1</string></value></param>"
                  "<param><value><string>VESK</string></value></param></params></methodCall>");
  }
  RawHttpServer server(Response("<value><i4>1</i4></value>"));
  ServerConnection connection(server.Url(), HostInfo());
  try {
    connection.RegisterNewClient({}, "u", "QORV");
    ADD_FAILURE();
  } catch (const ProxyError& e) {
    // A reply of the wrong type raises -4 with its own message, unlike the -3 raised when the body
    // is not a response at all.
    EXPECT_EQ(e.Code(), -4);
    EXPECT_STREQ(e.what(), "Invalid server response.");
  }
}

// Member names match without regard to case, so URL overwrites url. Ints are stored as decimal
// text, and with no ID member the id stays empty.
TEST(ParseOffer, TheLaterOfRepeatedMembersWins) {
  RpcValue offer = RpcValue::Struct();
  offer.Add("url", RpcValue::String("a"));
  offer.Add("URL", RpcValue::String("b"));
  offer.Add("endtime", RpcValue::Int(1700000000));
  model::Message message = ParseOffer(std::move(offer));
  EXPECT_EQ(message.Param("url"), "b");
  EXPECT_EQ(message.Param("endtime"), "1700000000");
  EXPECT_EQ(message.id, "");
}

}  // namespace
}  // namespace server
