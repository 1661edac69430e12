// Reading the user's hive file through the registry, next to reading the same bytes raw (the
// least any reader must do). The hive is generated: one key with many values and many keys with a
// few, of every kind an export holds. Prints the times and their ratio for each size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_text.h"
#include "platform/registry.h"
#include "ratio_reporter.h"

namespace {

using platform::RegistryRoot;

constexpr const char* kBigKey = "SOFTWARE\\Quorvane Technologies\\Bench";
constexpr const char* kValueLines[] = {
    "=\"C:\\\\Program Files\\\\Quorvane Technologies\\\\VUMO Client\\\\vumoClient.exe\"\n",
    "=dword:0000002a\n",
    "=hex(b):00,e4,0b,54,02,00,00,00\n",
    "=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\\n"
    "  18,19,1a,1b,1c,1d,1e,1f,20\n",
};

struct GeneratedHive {
  std::string text;
  size_t bigKeyValues = 0;         // values of kBigKey
  std::string lastKey, lastValue;  // the last value written
};

// About `bytes` bytes: half in one key with many values (the case that must stay linear), half
// in many keys of eight values each.
GeneratedHive GenerateHive(size_t bytes) {
  GeneratedHive hive;
  hive.text = "Windows Registry Editor Version 5.00\n";
  size_t count = 0;
  auto addKey = [&](std::string key) {
    hive.text += "\n[HKEY_CURRENT_USER\\" + key + "]\n";
    hive.lastKey = std::move(key);
  };
  auto addValue = [&] {
    hive.lastValue = "Value " + std::to_string(count);
    hive.text += "\"" + hive.lastValue + "\"" + kValueLines[count++ % 4];
  };
  addKey(kBigKey);
  while (hive.text.size() < bytes / 2) addValue();
  hive.bigKeyValues = count;
  for (int key = 0; hive.text.size() < bytes; ++key) {
    addKey(std::string(kBigKey) + "\\Key " + std::to_string(key));
    for (int i = 0; i < 8; ++i) addValue();
  }
  return hive;
}

// A temporary configuration folder holding the generated hive as the user's.
class HiveFile {
 public:
  explicit HiveFile(size_t bytes) : hive_(GenerateHive(bytes)) {
    folder_ = std::filesystem::temp_directory_path() / ("vumo-bench-" + std::to_string(getpid()));
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    std::filesystem::create_directories(std::filesystem::path(Path()).parent_path());
    std::ofstream(Path(), std::ios::binary) << hive_.text;
  }
  ~HiveFile() { std::filesystem::remove_all(folder_); }
  std::string Path() const { return platform::HivePath(RegistryRoot::CurrentUser); }
  const GeneratedHive& Hive() const { return hive_; }

 private:
  GeneratedHive hive_;
  std::filesystem::path folder_;
};

void BM_LoadHive(benchmark::State& state) {
  HiveFile file(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    platform::RegistryHive hive = platform::LoadHive(RegistryRoot::CurrentUser);
    if (hive.ValueNames(kBigKey).size() != file.Hive().bigKeyValues ||
        !hive.FindValue(file.Hive().lastKey, file.Hive().lastValue))
      state.SkipWithError("values lost");
  }
}

void BM_ReadRaw(benchmark::State& state) {
  HiveFile file(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::ReadFilePrefix(file.Path(), 64 << 20));
}

constexpr int64_t kSizes[] = {1 << 20, 10 << 20};

}  // namespace

BENCHMARK(BM_LoadHive)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRaw)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int64_t size : kSizes) {
    double hive = reporter.Time("BM_LoadHive/" + std::to_string(size));
    double raw = reporter.Time("BM_ReadRaw/" + std::to_string(size));
    if (hive > 0 && raw > 0)
      std::printf(
          "%.1f MB hive: LoadHive %.1f ms, raw read %.2f ms, ratio %.0fx (goal: under 1 s)\n",
          size / 1048576.0, hive, raw, hive / raw);
  }
  benchmark::Shutdown();
  return 0;
}
