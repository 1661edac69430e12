// Decoding a getOffersForRecords reply of 1,000 offers with 8 members each into messages, by the
// general reader and by the one-pass reader of plain offer replies, next to a plain expat pass
// over the same bytes (the limit) and Python's xmlrpc.client.loads (the peer). Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "expat_pass.h"
#include "platform/process.h"
#include "ratio_reporter.h"
#include "server/reply_parsers.h"
#include "server/plain_offers.h"
#include "server/rpc_xml.h"
#include "store/message.h"

namespace {

// Number of offers in the built reply; each decoding benchmark fails its run unless exactly this
// many messages come out, so a decoder that drops offers cannot report a fast time.
constexpr int kOffers = 1000;

// Member values go into the XML as given, so callers pass text that is already escaped, such as
// "&amp;".
std::string Member(const std::string& name, const std::string& value) {
  return "<member><name>" + name + "</name><value><string>" + value + "</string></value></member>";
}

// Built once, on the first call, as a function-local static; every benchmark and the Python peer
// then read the same bytes.
const std::string& Reply() {
  static const std::string reply = [] {
    // The reply is one param holding an array with one struct per offer, and each struct has eight
    // string members.
    std::string xml = "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data>";
    for (int i = 0; i < kOffers; ++i) {
      std::string n = std::to_string(i);
      // Only id, offer, url and summary carry the offer's number, so each offer differs. The
      // escaped ampersands make every decoder unescape entities.
      xml += "<value><struct>" + Member("id", "offer-" + n) + Member("name", "support") +
             Member("offer", "New driver &amp; BIOS update number " + n) +
             Member("url", "https://www.example.com/pages/offer.php?id=" + n + "&amp;lang=en") +
             Member("endtime", "2000000000") + Member("message_filter", "(eq (field MODL) \"Aero 15\")") +
             Member("summary", "A longer summary text for offer " + n + " with some words in it") +
             Member("kind", "support") + "</struct></value>";
    }
    return xml + "</data></array></value></param></params></methodResponse>";
  }();
  return reply;
}

// The general path first parses the whole reply into an RpcValue tree with ReadResponse, then
// OffersFromReply turns that tree into messages.
void BM_DecodeOffers(benchmark::State& state) {
  for (auto _ : state) {
    store::MessageList offers =
        server::OffersFromReply(server::ReadResponse(Reply()), "VESK", "2026-12-12", 0);
    // A wrong count marks the run as failed, and its time is not trusted.
    if (offers.messages.size() != kOffers) state.SkipWithError("offers lost");
    benchmark::DoNotOptimize(offers);
  }
}

// ReadPlainOffers returns nullopt when it declines a reply; this reply is plain, so declining
// counts as an error here.
void BM_DecodePlainOffers(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<store::MessageList> offers = server::ReadPlainOffers(Reply(), "VESK", "2026-12-12", 0);
    if (!offers || offers->messages.size() != kOffers) state.SkipWithError("offers lost");
    benchmark::DoNotOptimize(offers);
  }
}

// A bare expat pass over the same bytes, with nothing built, sets the lower bound the decoders are
// compared against.
void BM_ExpatPass(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ExpatPass(Reply()));
}

// These registrations have no fixed iteration count, so main looks their times up by the bare
// function names.
BENCHMARK(BM_DecodeOffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlainOffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatPass)->Unit(benchmark::kMillisecond);

// Milliseconds per xmlrpc.client.loads of the same bytes, measured by Python itself.
double PythonPeerMs() {
  std::string path = (std::filesystem::temp_directory_path() / "vumo-bench-reply.xml").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python reads it.
  std::ofstream(path, std::ios::binary) << Reply();
  // The script decodes the bytes as text, times 20 loads in a row, and prints the mean
  // milliseconds per load.
  const char* script =
      "import sys,time,xmlrpc.client\n"
      "data=open(sys.argv[1],'rb').read().decode()\n"
      "n=20\nt=time.perf_counter()\nfor i in range(n): xmlrpc.client.loads(data)\n"
      "print((time.perf_counter()-t)*1000/n)";
  // python3 is found on PATH; the script goes after -c and the file path becomes sys.argv[1].
  platform::ProgramOutput python =
      platform::RunProgramAndWait({platform::FindOnPath("python3"), "-c", script, path}, 120000);
  // The file is removed whatever the exit status was.
  std::filesystem::remove(path);
  // A failed run gives 0, and so does output that atof cannot read; main treats 0 as no
  // measurement.
  return python.exitCode == 0 ? std::atof(python.out.c_str()) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These names must match the registered benchmark names, or Time returns nothing usable.
  double ours = reporter.Time("BM_DecodeOffers"), expat = reporter.Time("BM_ExpatPass");
  double plain = reporter.Time("BM_DecodePlainOffers");
  double python = PythonPeerMs();
  // A ratio is printed as 0 when its denominator is 0. For example, decoding in 6 ms against expat
  // in 2 ms prints 3.00x, which is within the 4x goal.
  std::printf("reply of %d offers (%zu bytes): decode into messages %.2f ms, plain expat pass %.2f ms "
              "(ratio %.2fx, goal within 4x), Python xmlrpc.client.loads %.2f ms (ratio %.2fx, "
              "goal below 1x); one pass over a plain offer reply %.2f ms (ratio to expat %.2fx)\n",
              kOffers, Reply().size(), ours, expat, expat > 0 ? ours / expat : 0, python,
              python > 0 ? ours / python : 0, plain, expat > 0 ? plain / expat : 0);
  benchmark::Shutdown();
  return 0;
}
