/*
 * Tests the filter explanation. It replays a message filter against a channel's registration
 * records, printing each call with its evaluated arguments, its value, and what it read from the
 * registry, an INI file or the record. It must reach the same keep-or-drop decision as the real
 * check, after evaluating the same records. Records are tried in order until one passes, an empty
 * list is replaced by one empty record, and a filter error counts as false. Offer lookups ask a
 * fake server channel by channel and must leave the document's subscriptions, messages and store
 * unchanged.
 */
#include "engine/filter_explain.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "platform/registry.h"
#include "support/fake_server.h"

namespace engine {
namespace {

// Builds a registration record with the given recid and fields. The fields are printed in map
// order, sorted by name, as BAY, MFGR, MODL in the first test.
store::RegRecord Record(const std::string& recid, std::map<std::string, std::string> fields) {
  store::RegRecord record;
  record.recid = recid;
  record.fields = std::move(fields);
  return record;
}

// The last line of a text that ends in a line feed.
std::string LastLine(const std::string& text) {
  // Drops the final line feed first, so rfind finds the break before the last line: "a\nb\n" gives
  // body "a\nb", rfind 1, result "b". With no break, npos + 1 wraps to 0 and the whole body is
  // returned.
  std::string body = text.substr(0, text.size() - 1);
  return body.substr(body.rfind('\n') + 1);
}

class FilterExplainTest : public EngineTest {
 protected:
  // Writes the registry value the first test's filter reads, so reg-val-data sees the same model
  // for every record.
  FilterExplainTest() {
    platform::SetRegistryValue(platform::RegistryRoot::LocalMachine, "SOFTWARE\\Vesk\\Dock", "Model",
                               platform::RegistryValue::String("Aero 17"));
  }
  // Built after the base fixture's constructor has run, so it sees the settings, host information
  // and machine root set there.
  FilterContext context_{settings_, environment_.hostInfo, environment_.machineRoot};
};

// The user's case: a filter that reads the registry and an INI file, true only for the second of
// three records; the check stops there, and the explanation says so.
TEST_F(FilterExplainTest, ShowsEveryCallAndWhatItReadUpToTheRecordThatKeepsIt) {
  // The expected text below shows this file's [dock] section giving bay as "2".
  const std::string ini = VUMO_TEST_DATA "/explain/dock.ini";
  store::Message message;
  message.id = "vesk-dock";
  // The filter keeps its line breaks and indentation. The expected header shows each line feed
  // printed as a space.
  std::string filter =
      "(and (eq (reg-val-data \"HKLM\\\\SOFTWARE\\\\Vesk\\\\Dock\" Model)\n"
      "         (field MODL))\n"
      "     (eq (ini-val-get \"" + ini + "\" dock bay) (field BAY)))";
  message.params = {{"mfgr", "VESK"}, {"topic", "offers"}, {"message_filter", filter}};
  // Record 1 fails on the model and record 2 passes both comparisons. Since record 2 keeps the
  // message, the third record, with recid 5, is reported as record 3 and is never evaluated.
  store::RecordList records = {Record("1", {{"MFGR", "VESK"}, {"MODL", "Aero 15"}, {"BAY", "2"}}),
                               Record("2", {{"MFGR", "VESK"}, {"MODL", "Aero 17"}, {"BAY", "2"}}),
                               Record("5", {{"MFGR", "VESK"}, {"MODL", "Aero 17"}})};
  // Builds the expected trace for one record: the and line with its arguments' values, then each
  // eq with its evaluated arguments, and under each eq the leaf calls with what they read. Bare
  // symbols appear quoted after evaluation, as Model becomes "Model".
  auto evaluation = [&](const std::string& model, const char* andValues, const char* truth) {
    return std::string("  (and ") + andValues + ") = " + truth +
           "\n"
           "    (eq \"Aero 17\" \"" + model + "\") = " + (model == "Aero 17" ? "\"1\"" : "\"0\"") +
           "\n"
           "      (reg-val-data \"HKLM\\\\SOFTWARE\\\\Vesk\\\\Dock\" \"Model\") = \"Aero 17\"   "
           "read HKLM\\SOFTWARE\\Vesk\\Dock : Model = \"Aero 17\" (REG_SZ)\n"
           "      (field \"MODL\") = \"" + model + "\"   read record field MODL = \"" + model + "\"\n"
           "    (eq \"2\" \"2\") = \"1\"\n"
           "      (ini-val-get \"" + ini + "\" \"dock\" \"bay\") = \"2\"   read " + ini +
           " [dock] bay = \"2\"\n"
           "      (field \"BAY\") = \"2\"   read record field BAY = \"2\"\n";
  };
  // The status passed in, here stored, is printed after the channel and topic taken from the
  // message's mfgr and topic params.
  EXPECT_EQ(ExplainMessage(message, "stored", records, context_),
            "message vesk-dock (channel VESK, topic offers): stored\n"
            "filter: (and (eq (reg-val-data \"HKLM\\\\SOFTWARE\\\\Vesk\\\\Dock\" Model)          "
            "(field MODL))      (eq (ini-val-get \"" + ini + "\" dock bay) (field BAY)))\n"
            "record 1 (recid 1): BAY=\"2\" MFGR=\"VESK\" MODL=\"Aero 15\"\n" +
                evaluation("Aero 15", "\"0\" \"1\"", "\"0\"") +
                "  value: \"0\" (false)\n"
                "record 2 (recid 2): BAY=\"2\" MFGR=\"VESK\" MODL=\"Aero 17\"\n" +
                evaluation("Aero 17", "\"1\" \"1\"", "\"1\"") +
                "  value: \"1\" (true)\n"
                "record 3: not evaluated (the check stops at the first record that passes)\n"
                "kept by record 2\n");
}

// A filter error is shown where it happened, and decides what the check decides: false.
TEST_F(FilterExplainTest, AFilterErrorShowsTheTreeUpToTheFailingCall) {
  store::RecordList records = {Record("7", {{"MODL", "A"}})};
  // The and is evaluated left to right. The first eq is shown with its value, reg-val-data fails
  // on its root key, and the last eq never appears, because the error ends that record's
  // evaluation.
  FilterExplanation explanation = ExplainFilter(
      records, context_, "(and (eq (field MODL) x) (reg-val-data \"HKEY\\\\X\" v) (eq 1 1))");
  EXPECT_EQ(FormatExplanation(explanation),
            "record 1 (recid 7): MODL=\"A\"\n"
            "  (and ...\n"
            "    (eq \"A\" \"x\") = \"0\"\n"
            "      (field \"MODL\") = \"A\"   read record field MODL = \"A\"\n"
            "    (reg-val-data \"HKEY\\\\X\" \"v\")   failed: Unrecognized root key HKEY\n"
            "  error: Unrecognized root key HKEY\n"
            "filter error: Unrecognized root key HKEY (the check counts an error as false: dropped)\n");
}

// Whatever the filter and the records, the explanation decides as the check does, after
// evaluating the records the check evaluates.
TEST_F(FilterExplainTest, DecidesAsTheCheckDoes) {
  // In the third case the function called comes from field FN. Record 1 names an unknown function
  // and errors, while record 2 keeps the message.
  store::RecordList three = {Record("1", {{"MODL", "Aero 15"}, {"FN", "nosuch"}}),
                             Record("2", {{"MODL", "Aero 17"}, {"FN", "and"}}),
                             Record("3", {{"MODL", "Aero 17"}, {"FN", "or"}})};
  // Each case gives the filter, the records, how many records must be evaluated, and the
  // explanation's last line.
  struct {
    std::string filter;
    store::RecordList records;
    size_t evaluated;
    std::string decision;
  } cases[] = {
      {"(eq (field MODL) \"Aero 17\")", three, 2, "kept by record 2"},
      {"(eq (field MODL) X9)", three, 3, "dropped"},
      // An error for one record does not stop the next from keeping it.
      {"((field FN) 1)", three, 2, "kept by record 2"},
      {"(foo)", three, 3,
       "filter error: Unrecognized function foo (the check counts an error as false: dropped)"},
      {"(eq (field MODL) \"\")", {}, 1, "kept by record 1"},
      {"(field MODL)", {}, 1, "dropped"},
      {"(and 1", {}, 1,
       "filter error: Malformed s-expression.  Missing closing parenthesis? (the check counts an "
       "error as false: dropped)"},
  };
  for (const auto& c : cases) {
    FilterExplanation explanation = ExplainFilter(c.records, context_, c.filter);
    // Compared against PassesForRecords on the same inputs, so the explanation cannot drift from
    // the check's decision.
    EXPECT_EQ(explanation.kept, PassesForRecords(c.records, context_, c.filter)) << c.filter;
    EXPECT_EQ(explanation.evaluated.size(), c.evaluated) << c.filter;
    std::string text = FormatExplanation(explanation);
    EXPECT_EQ(LastLine(text), c.decision) << text;
    if (c.records.empty()) {
      EXPECT_TRUE(text.starts_with("record 1: the channel has no registration records, so an empty "
                                   "one stands in\n"))
          << text;
    }
  }
}

// With no message_filter param, only the header and the kept line are printed, and no record lines
// appear.
TEST_F(FilterExplainTest, AMessageWithoutAFilterIsKept) {
  store::Message message;
  message.id = "news-1";
  message.params = {{"mfgr", "VESK"}, {"topic", "news"}};
  EXPECT_EQ(ExplainMessage(message, "stored", {}, context_),
            "message news-1 (channel VESK, topic news): stored\nno filter: kept\n");
}

// An offer is looked for as the check asks the channels, and nothing of the document changes.
TEST_F(FilterExplainTest, FindsAnOfferAskingAsTheCheckAsksWithoutChangingAnything) {
  // The fake answers getOffersForRecords per channel and logs each request with its channel code.
  testing_support::FakeServer fake;
  fake.offers["VESK"] = {testing_support::FakeServer::Offer("v1", "VESK", "support")};
  fake.offers["ZZZZ"] = {testing_support::FakeServer::Offer("z1", "ZZZZ", "news")};
  // Four channels are stored but only VESK and ZZZZ are subscribed. The requests below show AAAA
  // is not asked, QORV is, and the search stops at VESK once v1 is found.
  StoreChannel("AAAA", {"news"});
  StoreChannel("QORV", {"vumo"});
  StoreChannel("VESK", {"support"});
  StoreChannel("ZZZZ", {"news"});
  Subscribe("VESK", "support");
  Subscribe("ZZZZ", "news");
  settings_.Set("AutomaticUpdates", "1");
  Doc().LoadChannels();
  std::unique_ptr<server::ServerApi> api = fake.Opener()("", nullptr);

  std::optional<store::Message> found = FindOffer(Doc(), *api, "v1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Param("mfgr"), "VESK");
  EXPECT_EQ(fake.Requests(), (std::vector<std::string>{"getOffersForRecords QORV",
                                                       "getOffersForRecords VESK"}));
  // An unknown id goes on through the channels that are asked, ending with ZZZZ, and yields
  // nothing.
  EXPECT_FALSE(FindOffer(Doc(), *api, "unknown"));
  EXPECT_EQ(fake.Requests().back(), "getOffersForRecords ZZZZ");
  // firstCheck still 0, no held messages and nothing stored for v1 together show the search
  // changed neither the document nor the database.
  EXPECT_EQ(Doc().Subscriptions().byKey.at("VESK:support").firstCheck, 0);
  EXPECT_TRUE(Doc().Messages().messages.empty());
  EXPECT_EQ(store::LoadMessage(db_, "v1").Param("mfgr"), "");
}

// Runs a real check against the fake. Record 4 has MODL A, so f1's filter fails and k1's passes.
// Only f1 is then explained, marked as dropped by the check.
TEST_F(FilterExplainTest, ExplainsTheOffersTheLastCheckDropped) {
  testing_support::FakeServer fake;
  store::Message dropped = testing_support::FakeServer::Offer("f1", "VESK", "support");
  dropped.params["message_filter"] = "(eq (field MODL) X9)";
  store::Message kept = testing_support::FakeServer::Offer("k1", "VESK", "support");
  kept.params["message_filter"] = "(eq (field MODL) A)";
  fake.offers["VESK"] = {dropped, kept};
  environment_.openServer = fake.Opener();
  environment_.serverUrl = [] { return std::string("http://fake.example/rpc"); };
  StoreChannel("VESK", {"support"});
  Subscribe("VESK", "support");
  // Added before LoadChannels and CheckForMessages, so the check evaluates the offers' filters
  // against record 4.
  Doc().AddRegistrationRecords("VESK", {Record("4", {{"MODL", "A"}})});
  Doc().LoadChannels();
  Doc().CheckForMessages();
  EXPECT_EQ(ExplainDroppedOffers(Doc(), context_),
            "message f1 (channel VESK, topic support): dropped by the check\n"
            "filter: (eq (field MODL) X9)\n"
            "record 1 (recid 4): MODL=\"A\"\n"
            "  (eq \"A\" \"X9\") = \"0\"\n"
            "    (field \"MODL\") = \"A\"   read record field MODL = \"A\"\n"
            "  value: \"0\" (false)\n"
            "dropped\n");
}

}  // namespace
}  // namespace engine
