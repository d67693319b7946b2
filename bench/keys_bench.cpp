// Scripted keys: a run file or --keys may hold a million keys (a 16 MiB run file holds about
// 1.5 million). Each key is to cost a logarithm of their number or less, so the run with 1.3
// million keys is timed against runs with a quarter and a sixteenth of them: for a cost that
// grows as n log n the ratios stay near 4 and 16 (quadratic: 16 and 256). The run without
// keys, over the same virtual time, is the floor that the keys' cost is measured above.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "host/session.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kSecond = 1000000000;
constexpr int64_t kMostKeys = 1300000;

// n message keys 100 microseconds apart from 15 s on, in the attract loop.
std::string Script(int64_t n) {
  std::string script;
  script.reserve(static_cast<size_t>(n) * 13);
  char item[32];
  for (int64_t i = 0; i < n; ++i) {
    std::snprintf(item, sizeof item, "%lld.%04lld:B ", static_cast<long long>(15 + i / 10000),
                  static_cast<long long>(i % 10000));
    script += item;
  }
  return script;
}

double RunSeconds(const std::string& pictures, const std::string& keys) {
  host::Options o;
  o.dir = pictures;
  o.time = platform::TimeOfDay{12, 0, 0, 0};
  o.seed = 1;
  o.keys = keys;
  o.until_ns = (15 + kMostKeys / 10000 + 5) * kSecond;
  const auto start = Clock::now();
  host::Session session(std::move(o));
  session.Run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ScriptedKeys(benchmark::State& state) {
  const std::string pictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
  if (!std::filesystem::exists(pictures + "/nutz.los")) {
    state.SkipWithError("no bundled pictures");
    return;
  }
  const int64_t n = state.range(0);
  static std::map<int64_t, double> seconds_of;  // the last run of each size, for the ratios
  const std::string keys = Script(n);
  const double floor = RunSeconds(pictures, "");
  double total = 0;
  for (auto _ : state) {
    const double seconds = RunSeconds(pictures, keys);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double mean = total / static_cast<double>(state.iterations());
  seconds_of[n] = mean;
  state.counters["keys"] = static_cast<double>(n);
  state.counters["ns_per_key"] = (mean - floor) * 1e9 / static_cast<double>(n);
  state.counters["of_no_keys"] = mean / floor;
  if (n == kMostKeys && seconds_of.count(n / 4) != 0 && seconds_of.count(n / 16) != 0) {
    state.counters["of_quarter"] = mean / seconds_of[n / 4];
    state.counters["of_sixteenth"] = mean / seconds_of[n / 16];
  }
}
BENCHMARK(BM_ScriptedKeys)
    ->Arg(kMostKeys / 16)
    ->Arg(kMostKeys / 4)
    ->Arg(kMostKeys)
    ->ArgName("keys")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
