#pragma once
// A document on a temporary store, talking to the stand-in vendor service with a scenario the
// test writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/murmex_doc.h"
#include "server/host_info.h"
#include "store/database.h"
#include "store/message_store.h"
#include "support/temp_home.h"
#include "support/vendor_service.h"

namespace engine {

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : db_(home_.Path() + "/murmex.dat", false) {
    scenario_ = home_.Path() + "/scenario";
    std::filesystem::create_directories(scenario_);
    settings_.Set("USID", "u-1");
    settings_.Set("UserOptIn", "1");
    settings_.Set("AutomaticUpdates", "0");
    environment_.database = &db_;
    environment_.settings = &settings_;
    environment_.startup = &startup_;
    environment_.now = [this] { return now_; };
    environment_.appDataDirectory = home_.Path() + "/appdata";
    environment_.programDirectory = home_.Path() + "/program";
    environment_.registerScheduledCheck = [this](int frequency) { registered_.push_back(frequency); };
    environment_.machineRoot = VUMO_TEST_DATA "/machine";
  }

  // Writes a scenario file (JSON text) before the service starts.
  void Scenario(const std::string& file, const std::string& json) {
    std::ofstream(scenario_ + "/" + file) << json;
  }
  // Starts the service and makes the document talk to it.
  void StartService() {
    service_ = std::make_unique<testing_support::VendorService>(scenario_);
    std::string url = service_->RpcUrl();
    environment_.serverUrl = [url] { return url; };
  }
  CMurmexDoc& Doc() {
    if (!doc_) doc_ = std::make_unique<CMurmexDoc>(environment_);
    return *doc_;
  }
  // A channel with topics (codes) stored in the catalogue and loaded into the document.
  void StoreChannel(const std::string& code, const std::vector<std::string>& topics,
                    const std::string& channelFilter = "") {
    store::Channel channel(code);
    channel.params["channel_title"] = code + " title";
    if (!channelFilter.empty()) channel.params["channel_filter"] = channelFilter;
    for (const std::string& topic : topics) {
      store::Topic t(code);
      t.params = {{"mfgr", code}, {"topic", topic}, {"topic_title", topic + " title"}};
      channel.topics.push_back(t);
    }
    store::SaveChannel(db_, channel);
  }
  void Subscribe(const std::string& mfgr, const std::string& topic) {
    store::TopicSubscription sub;
    sub.mfgr = mfgr;
    sub.topic = topic;
    store::Subscriptions subscriptions = Doc().Subscriptions();
    store::Add(subscriptions, sub);
    Doc().ReplaceSubscriptions(std::move(subscriptions));
  }
  // The registration records the document holds for a manufacturer.
  store::RecordList HeldRecords(const std::string& mfgr) {
    auto found = Doc().RegistrationRecords().find(mfgr);
    return found == Doc().RegistrationRecords().end() ? store::RecordList{} : found->second;
  }
  std::string Scalar(const std::string& sql, const std::string& column) {
    store::QueryResult rows = db_.Query(sql);
    return rows.empty() ? "<no row>" : rows[0][column];
  }
  std::string Requests() { return service_->RequestsJson(); }
  // From now on every write that needs more than `morePages` further pages fails with SQLite's
  // "database or disk is full", as on a full disk; Unfill gives the room back.
  void Fill(int morePages = 0) {
    int pages = std::stoi(Scalar("PRAGMA page_count", "page_count"));
    db_.Query("PRAGMA max_page_count = " + std::to_string(pages + morePages));
  }
  void Unfill() { db_.Query("PRAGMA max_page_count = 1000000"); }
  // Whether the trace holds exactly this line.
  static bool Traced(const testing_support::TraceCapture& trace, const std::string& line) {
    return std::find(trace.Lines().begin(), trace.Lines().end(), line) != trace.Lines().end();
  }

  testing_support::TempHome home_;
  store::Database db_;
  store::Settings settings_;
  StartupState startup_;
  DocumentEnvironment environment_;
  int64_t now_ = 1'700'000'000;
  std::vector<int> registered_;
  std::string scenario_;
  std::unique_ptr<testing_support::VendorService> service_;
  std::unique_ptr<CMurmexDoc> doc_;
};

}  // namespace engine
