// A check cycle over 20 channels with 50 offers each (8 members, a short filter on half) against
// the stand-in vendor service on the loopback, next to its limit: what no check of these offers
// can avoid, done bare. That is the same 20 exchanges (the check's own request bodies posted
// with one plain libcurl handle), a plain expat pass over the same replies and writing the same
// messages to the store. Measures this process's CPU time (the service's is not counted) and
// prints the cost per 1,000 offers, the ratio to the limit and the ratio to the store's writes
// alone.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "engine/murmex_doc.h"
#include "platform/file_text.h"
#include "platform/process.h"
#include "check_catalogue.h"
#include "expat_pass.h"
#include "ratio_reporter.h"
#include "store/check_log.h"
#include "store/message_store.h"
#include "support/temp_home.h"
#include "support/vendor_service.h"

namespace {

constexpr int kChannels = 20, kOffersPerChannel = 50;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string Code(int channel) {
  char code[8];
  std::snprintf(code, sizeof code, "C%03d", channel);
  return code;
}

// The members of an offer struct in the order the service sends them.
std::vector<std::pair<std::string, std::string>> OfferMembers(int channel, int n) {
  std::string id = Code(channel) + "-" + std::to_string(n);
  std::vector<std::pair<std::string, std::string>> members = {
      {"id", id},
      {"name", "t"},
      {"offer", "Driver update " + id},
      {"url", "http://127.0.0.1/pages/" + id + ".htm"},
      {"endtime", "2000000000"},
      {"summary", "A summary of the offer with a few words in it"},
      {"kind", "support"}};
  if (n % 2)
    members.emplace_back("message_filter", "(eq (field MODL) \"Aero 15\")");
  else
    members.emplace_back("note", "a note without a filter");
  return members;
}

std::string OfferStruct(int channel, int n) {
  std::string json;
  for (const auto& [name, value] : OfferMembers(channel, n)) {
    std::string quoted;
    for (char c : value) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    json += (json.empty() ? "{" : ", ") + ("\"" + name + "\": \"" + quoted + "\"");
  }
  return json + "}";
}

// The message the check stores for an offer, its parameters named as the check names them.
store::Message StoredOffer(int channel, int n) {
  store::Message m;
  m.dirty = m.unread = true;
  m.params = {{"mfgr", Code(channel)}, {"added", "2026-12-12"}};
  for (const auto& [name, value] : OfferMembers(channel, n)) {
    if (name == "id")
      m.id = value;
    else
      m.params[name == "name" ? "topic" : name == "offer" ? "title" : name] = value;
  }
  return m;
}

// Writes each channel's reply as the stand-in service writes it (Python's xmlrpc.client.dumps of
// the channel's offer structs) to <folder>/reply-<n>.xml.
void WriteReplies(const std::string& offersPath, const std::string& folder) {
  const char* script =
      "import json,sys,xmlrpc.client\n"
      "channels={}\n"
      "for o in json.load(open(sys.argv[1])): channels.setdefault(o['mfgr'],[]).append(o['struct'])\n"
      "for n,c in enumerate(channels.values()):\n"
      " open(f'{sys.argv[2]}/reply-{n}.xml','wb').write(xmlrpc.client.dumps((c,),"
      "methodresponse=True,encoding='utf-8').encode())";
  platform::RunProgramAndWait({platform::FindOnPath("python3"), "-c", script, offersPath, folder}, 60000);
}

// Writes the body of every getOffersForRecords call in the service's request log `logJson` to
// <folder>/request-<n>.xml, the last `count` of them.
void WriteRequests(const std::string& logJson, const std::string& folder, int count) {
  std::ofstream(folder + "/requests.json") << logJson;
  const char* script =
      "import json,sys\n"
      "calls=[e for e in json.load(open(sys.argv[1]+'/requests.json')) "
      "if e.get('method')=='getOffersForRecords'][-int(sys.argv[2]):]\n"
      "for n,e in enumerate(calls): open(f'{sys.argv[1]}/request-{n}.xml','wb').write(e['body'].encode())";
  platform::RunProgramAndWait({platform::FindOnPath("python3"), "-c", script, folder, std::to_string(count)}, 60000);
}

// The files <prefix>0.xml to <prefix><count - 1>.xml; "" for one that cannot be read.
std::vector<std::string> ReadNumbered(const std::string& prefix, int count) {
  std::vector<std::string> texts;
  for (int n = 0; n < count; ++n)
    texts.push_back(platform::ReadFilePrefix(prefix + std::to_string(n) + ".xml", 16 << 20).value_or(""));
  return texts;
}

struct Bench {
  testing_support::TempHome home;
  std::string scenario = home.Path() + "/scenario";
  std::unique_ptr<testing_support::VendorService> service;
  std::vector<std::string> replies;
  std::vector<std::string> requests;  // read from the service's log after the first check

  Bench() {
    std::filesystem::create_directories(scenario);
    std::ofstream offers(scenario + "/offers.json");
    offers << "[";
    for (int c = 0; c < kChannels; ++c)
      for (int n = 0; n < kOffersPerChannel; ++n)
        offers << (c + n ? "," : "") << R"({"mfgr": ")" << Code(c) << R"(", "topic": "t", "struct": )"
               << OfferStruct(c, n) << "}\n";
    offers << "]";
    offers.close();
    service = std::make_unique<testing_support::VendorService>(scenario);
    WriteReplies(scenario + "/offers.json", home.Path());
    replies = ReadNumbered(home.Path() + "/reply-", kChannels);
  }
};

Bench& Shared() {
  static Bench bench;
  return bench;
}

// A fresh store with the channels, each subscribed, and one record per channel.
struct Run {
  store::Database db;
  store::Settings settings;
  engine::StartupState startup;
  engine::CMurmexDoc doc;

  explicit Run(const std::string& path)
      : db((std::filesystem::remove(path), path), false), doc(Environment()) {
    settings.Set("UserOptIn", "1");
    settings.Set("AutomaticUpdates", "0");
    StoreSubscribedCatalogue(db, doc, kChannels, Code);
    store::EnsureMessageTables(db);
    db.CommitAndRelock();
    doc.LoadChannels();
    (void)doc.SaveState();  // the subscriptions stored before any check, as the client has them
    (void)store::LastCheckRecord(db);  // the check log's table, made by the client's first check
    db.CommitAndRelock();
    db.CommitAndRelock();
  }

  engine::DocumentEnvironment Environment() {
    engine::DocumentEnvironment e;
    e.database = &db;
    e.settings = &settings;
    e.startup = &startup;
    e.now = [] { return int64_t{1'700'000'000}; };
    std::string url = Shared().service->RpcUrl();
    e.serverUrl = [url] { return url; };
    return e;
  }
};

void BM_CheckCycle(benchmark::State& state) {
  std::string path = Shared().home.Path() + "/check.dat";
  for (auto _ : state) {
    Run run(path);
    double start = CpuSeconds();
    run.doc.CheckForMessages();
    run.doc.SaveState();
    state.SetIterationTime(CpuSeconds() - start);
    if (run.doc.Messages().messages.size() != kChannels * kOffersPerChannel)
      state.SkipWithError("offers lost");
  }
}

void BM_StoreOnly(benchmark::State& state) {
  std::string path = Shared().home.Path() + "/store.dat";
  for (auto _ : state) {
    std::filesystem::remove(path);
    store::Database db(path, false);
    store::EnsureMessageTables(db);
    db.CommitAndRelock();
    store::MessageList list;
    for (int c = 0; c < kChannels; ++c)
      for (int n = 0; n < kOffersPerChannel; ++n) {
        store::Message m = StoredOffer(c, n);
        store::Merge(list, m, 1'700'000'000);
      }
    double start = CpuSeconds();
    store::SaveDirty(db, list);
    db.CommitAndRelock();
    state.SetIterationTime(CpuSeconds() - start);
  }
}

size_t Collect(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// The check's 20 exchanges made bare: its request bodies posted one after the other with one
// plain libcurl handle, the replies collected.
void BM_BareExchanges(benchmark::State& state) {
  Bench& bench = Shared();
  if (bench.requests.empty()) {
    Run(bench.home.Path() + "/first.dat").doc.CheckForMessages();  // the check's own requests
    WriteRequests(bench.service->RequestsJson(), bench.home.Path(), kChannels);
    bench.requests = ReadNumbered(bench.home.Path() + "/request-", kChannels);
  }
  if (bench.requests.front().empty()) state.SkipWithError("no requests recorded");
  std::string url = bench.service->RpcUrl(), reply;
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
  for (auto _ : state) {
    double start = CpuSeconds();
    for (const std::string& body : bench.requests) {
      reply.clear();
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
      if (curl_easy_perform(easy) != CURLE_OK || reply.empty()) state.SkipWithError("exchange failed");
    }
    state.SetIterationTime(CpuSeconds() - start);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
}

// A plain expat pass over every channel's reply: the least reading the replies costs.
void BM_ExpatPass(benchmark::State& state) {
  const std::vector<std::string>& replies = Shared().replies;
  if (replies.empty() || replies.front().empty()) state.SkipWithError("no replies written");
  for (auto _ : state) {
    double start = CpuSeconds();
    long elements = 0;
    for (const std::string& reply : replies) elements += ExpatPass(reply);
    state.SetIterationTime(CpuSeconds() - start);
    benchmark::DoNotOptimize(elements);
  }
}

// This machine's speed drifts from minute to minute: each benchmark runs in repetitions, taken
// in a random order among the four, and the medians are compared.
constexpr int kRepetitions = 9;
BENCHMARK(BM_CheckCycle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_StoreOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExpatPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareExchanges)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // a later argument may still turn it off
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  // libcurl's global set-up (loading the TLS library) happens once per process, before the
  // first transfer of either side; it is not part of what one check or one exchange costs.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double check = reporter.Time("BM_CheckCycle"), storeOnly = reporter.Time("BM_StoreOnly");
  double expat = reporter.Time("BM_ExpatPass"), exchanges = reporter.Time("BM_BareExchanges");
  double limit = storeOnly + expat + exchanges;
  double perThousand = 1000.0 / (kChannels * kOffersPerChannel);
  if (check > 0 && storeOnly > 0 && expat > 0 && exchanges > 0)
    std::printf("check cycle: %.1f ms CPU per 1,000 offers; limit %.1f ms (bare exchanges %.1f ms + "
                "expat pass over the replies %.1f ms + store's writes %.1f ms); ratio %.2f (goal: "
                "at most 1.5); ratio to the store's writes alone %.2f\n",
                check * perThousand, limit * perThousand, exchanges * perThousand,
                expat * perThousand, storeOnly * perThousand, check / limit, check / storeOnly);
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
