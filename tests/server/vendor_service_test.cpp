// The three server methods against the stand-in vendor service: a Python XML-RPC implementation
// that is not ours, so both ends of the wire shapes are checked.
#include <gtest/gtest.h>

#include "server/server_connection.h"
#include "support/temp_home.h"
#include "support/vendor_service.h"

namespace server {
namespace {

using testing_support::DemoScenario;
using testing_support::VendorService;

// Returns the topics of the channel with the given code by value; the code must be in the list, as
// FindChannel's result is dereferenced without comparing it to end.
model::TopicList TopicsOf(const model::ChannelList& channels, const std::string& code) {
  return model::FindChannel(channels, code)->topics;
}

TEST(VendorService, TheThreeMethodsEndToEnd) {
  testing_support::TempHome home;
  // DemoScenario supplies what the assertions below expect: two channels, QORV first, and VESK
  // with three topics.
  VendorService service(DemoScenario());
  // The query string travels on the RPC URL, and the request log check at the end expects it in
  // the request path exactly as given.
  ServerConnection connection(service.RpcUrl() + "?debug=1", HostInfo());
  // The note holds an ampersand, angle brackets and a non-ASCII letter, so encoding and decoding
  // on both ends is exercised; the log must show it unchanged.
  ClientInfo info = {{"ctry", "US"}, {"lang", "ENU"}, {"usid", "u-1"}, {"note", "a & <b> é"}};

  EXPECT_TRUE(connection.RegisterNewClient(info, "u-1", "VESK"));

  model::ChannelList channels = connection.GetAllChannelsWithInfo(info);
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].code, "QORV");
  EXPECT_EQ(model::Param(channels[0].params, "channel_title"), "Quorvane Technologies, Inc.");
  // Binding a const reference to the returned temporary extends its lifetime to the end of the
  // test.
  const model::TopicList& vesk = TopicsOf(channels, "VESK");
  ASSERT_EQ(vesk.size(), 3u);
  EXPECT_EQ(model::TopicCode(vesk[0]), "support");
  EXPECT_EQ(vesk[0].fields, (std::vector<std::string>{"MODL", "SERN"}));
  EXPECT_EQ(model::Param(vesk[1].params, "topic_filter"), "(eq (field MODL) \"Aero 15\")");
  std::string website = model::Param(channels[1].params, "channel_website");
  // The service builds website and offer URLs from its own host and port, so the expected text is
  // put together at run time.
  EXPECT_EQ(website, "http://" + service.HostPort() + "/pages/vesk/index.htm");

  model::RecordList records(1);
  records[0].fields = {{"MFGR", "VESK"}, {"MODL", "Aero 15"}, {"SERN", "SN-1"}};
  info["mfgr"] = "VESK";
  // Every offer for the record must carry a non-empty id, VESK as mfgr and a URL under the
  // service's pages.
  model::MessageList offers = connection.GetOffersForRecords(info, records, vesk, {}, "u-1");
  EXPECT_GE(offers.messages.size(), 3u);
  for (const model::Message& offer : offers.messages) {
    EXPECT_FALSE(offer.id.empty());
    EXPECT_EQ(offer.Param("mfgr"), "VESK");
    EXPECT_TRUE(offer.Param("url").starts_with("http://" + service.HostPort() + "/pages/"));
  }
  // A record of another model gets no model-only offers.
  records[0].fields["MODL"] = "Aero 13";
  // Only MODL changed, so any drop in the offer count comes from topics that filter on the model,
  // like the one whose topic_filter is checked above.
  EXPECT_LT(connection.GetOffersForRecords(info, records, vesk, {}, "u-1").messages.size(),
            offers.messages.size());

  // The service logs each request it received as JSON text; the log is streamed on failure to show
  // what was actually sent.
  std::string log = service.RequestsJson();
  EXPECT_NE(log.find("\"method\": \"registerNewClient\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"note\": \"a & <b> é\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"USID\": \"u-1\""), std::string::npos);
  EXPECT_NE(log.find("\"lastCheck\": -1"), std::string::npos);
  EXPECT_NE(log.find("\"path\": \"/zelplex/vumo/rpc/vumo.php?debug=1\""), std::string::npos);
}

}  // namespace
}  // namespace server
