// A console reporter that also keeps each benchmark's CPU time per iteration, so a benchmark's
// main can print ratios between ours and a peer's after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations == 0) continue;
      // With repetitions the mean stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      seconds_[run.run_name.function_name] = run.GetAdjustedCPUTime() / unit;
      real_seconds_[run.run_name.function_name] = run.GetAdjustedRealTime() / unit;
    }
  }
  // Seconds per iteration of the named benchmark, 0 when it did not run.
  double Time(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? 0.0 : it->second;
  }
  // Wall-clock seconds per iteration (for work done partly in other processes).
  double RealTime(const std::string& name) const {
    const auto it = real_seconds_.find(name);
    return it == real_seconds_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, double> real_seconds_;
};
