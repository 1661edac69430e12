// How the cost of a check grows with the stored history: a check that brings 10 new offers (two
// for each of five subscribed channels) with 10, 1,000 and 10,000 messages already stored. The
// server is the in-process fake, so neither the wire nor the reply decoding is measured, only
// what the engine and the store do. Measures this process's CPU time and prints each size's
// cost, the growth per stored message against the smallest history, and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/murmex_doc.h"
#include "check_catalogue.h"
#include "ratio_reporter.h"
#include "store/message_store.h"
#include "support/fake_server.h"
#include "support/temp_home.h"

namespace {

constexpr int kChannels = 5, kOffersPerChannel = 2;
constexpr int64_t kNow = 1'700'000'000;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string Code(int channel) { return "CH" + std::to_string(channel); }

// A message as the server sends them: a title, a page, an end time, a summary, a kind, and a
// filter on half of them.
store::Message OfferMessage(const std::string& id, const std::string& code, const std::string& added,
                            bool filtered) {
  store::Message m;
  m.id = id;
  m.dirty = m.unread = true;
  m.params = {{"mfgr", code},
              {"topic", "t"},
              {"added", added},
              {"title", "Driver update " + id},
              {"url", "http://127.0.0.1/pages/" + id + ".htm"},
              {"endtime", "2000000000"},
              {"summary", "A summary of the offer with a few words in it"},
              {"kind", "support"}};
  if (filtered) m.params["message_filter"] = "(eq (field MODL) \"Aero 15\")";
  return m;
}

// A store holding `stored` messages spread over the channels and over a year of days, some read
// and a few deleted, and a document that loaded them as the window does at start.
struct History {
  testing_support::TempHome home;
  testing_support::FakeServer server;
  store::Database db;
  store::Settings settings;
  engine::StartupState startup;
  std::unique_ptr<engine::CMurmexDoc> doc;
  int checks = 0;

  explicit History(int stored) : db(home.Path() + "/murmex.dat", false) {
    settings.Set("UserOptIn", "1");
    settings.Set("AutomaticUpdates", "0");
    engine::DocumentEnvironment e;
    e.database = &db;
    e.settings = &settings;
    e.startup = &startup;
    e.now = [] { return kNow; };
    e.serverUrl = [] { return std::string("http://fake.example/rpc"); };
    e.openServer = server.Opener();
    doc = std::make_unique<engine::CMurmexDoc>(e);
    StoreSubscribedCatalogue(db, *doc, kChannels, Code);
    store::MessageList list;
    for (int i = 0; i < stored; ++i) {
      char added[16];
      std::snprintf(added, sizeof added, "2023-%02d-%02d", 1 + i % 12, 1 + i % 28);
      store::Message m = OfferMessage("stored-" + std::to_string(i), Code(i % kChannels), added,
                                      i % 2 == 0);
      m.unread = i % 3 != 0;
      m.deleted = i % 20 == 0;
      store::Merge(list, std::move(m), kNow);
    }
    store::EnsureMessageTables(db);
    store::SaveDirty(db, list);
    db.CommitAndRelock();
    doc->LoadChannels();
    doc->ReloadMessages();
    doc->RebuildDisplayList();
  }

  // The fake server's next reply: 10 offers no check has brought before.
  void NewOffers() {
    ++checks;
    for (int c = 0; c < kChannels; ++c) {
      auto& offers = server.offers[Code(c)];
      offers.clear();
      for (int n = 0; n < kOffersPerChannel; ++n) {
        std::string id = "new-" + std::to_string(checks) + "-" + Code(c) + "-" + std::to_string(n);
        offers.push_back(OfferMessage(id, Code(c), "2023-12-12", n % 2 == 1));
      }
    }
  }
};

void BM_CheckWithHistory(benchmark::State& state) {
  History history(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    history.NewOffers();
    size_t before = history.doc->Messages().messages.size();
    double start = CpuSeconds();
    history.doc->CheckForMessages();
    state.SetIterationTime(CpuSeconds() - start);
    if (history.doc->Messages().messages.size() != before + kChannels * kOffersPerChannel)
      state.SkipWithError("offers lost");
  }
}

BENCHMARK(BM_CheckWithHistory)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double small = reporter.Time("BM_CheckWithHistory/10/");
  double middle = reporter.Time("BM_CheckWithHistory/1000/");
  double large = reporter.Time("BM_CheckWithHistory/10000/");
  if (small > 0 && middle > 0 && large > 0) {
    double growth = (large - small) * 1000.0 / (10000 - 10);  // ms over messages, in µs each
    std::printf("check bringing 10 offers, CPU: %.2f ms with 10 stored, %.2f ms with 1,000, "
                "%.2f ms with 10,000 (goal: under 60 ms); growth %.2f us per stored message "
                "(goal: under 2); ratio 10,000 to 10: %.1fx\n",
                small, middle, large, growth, large / small);
  }
  benchmark::Shutdown();
  return 0;
}
