#pragma once
// The console reporter of Google Benchmark that also keeps each benchmark's time, so a
// benchmark program can print the ratio between two of them after the run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  // The time of the benchmark of that name, else of the first whose name begins with it
  // ("BM_CheckCycle" for "BM_CheckCycle/real_time"); 0 when none ran. Of a benchmark run in
  // repetitions, the median of their times.
  double Time(const std::string& name) const {
    if (auto exact = times_.find(name); exact != times_.end()) return exact->second;
    for (const auto& [run, time] : times_)
      if (run.starts_with(name) && run.ends_with("_median")) return time;
    for (const auto& [run, time] : times_)
      if (run.starts_with(name)) return time;
    return 0;
  }

 private:
  std::map<std::string, double> times_;
};
