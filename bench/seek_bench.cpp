// Seek latency: the time from a seek to the frame it lands on, ready to be presented. A seek
// back makes the run again from its start, headless up to the target; a seek forward goes on
// headless from where the run stands. The goal is 100 ms for targets 10 s and 10 virtual
// minutes into the show, on the default machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "host/realtime/live_picture.h"
#include "host/session.h"
#include "platform/machine.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kSecond = 1000000000;

// Stands where a front end would be: at its first frame in real time it seeks, and at the
// frame the seek lands on it takes the pixels as a window would, and ends the run.
class SeekingSession : public host::Frontend {
 public:
  SeekingSession(host::Options options, uint64_t target_ns)
      : session_(std::move(options), this), target_ns_(target_ns) {}
  int Run() { return session_.Run(); }
  void Frame(uint64_t t_ns, const platform::FrameSource* frame) override {
    if (session_.CatchingUp()) return;
    if (!sought_) {
      sought_ = true;
      start_ = Clock::now();
      session_.SeekTo(target_ns_);
      return;
    }
    picture_.Take(*frame);
    benchmark::DoNotOptimize(picture_.Xrgb());
    seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    landed_ns = t_ns;
    platform::pc.End(255);
  }
  double seconds = 0;
  uint64_t landed_ns = 0;

 private:
  host::Session session_;
  uint64_t target_ns_;
  bool sought_ = false;
  Clock::time_point start_;
  host::LivePicture picture_;
};

// range(0): the target in virtual seconds; range(1): where the seek is made from, in
// seconds after the target (negative: before it).
void BM_SeekLatency(benchmark::State& state) {
  const std::string pictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
  if (!std::filesystem::exists(pictures + "/nutz.los")) {
    state.SkipWithError("no bundled pictures");
    return;
  }
  const uint64_t target = state.range(0) * kSecond;
  const uint64_t from = target + state.range(1) * int64_t{1000000000};
  double total = 0, worst = 0;
  for (auto _ : state) {
    host::Options o;
    o.dir = pictures;
    o.time = platform::TimeOfDay{12, 0, 0, 0};
    o.seed = 1;
    o.keys = "";  // the attract loop runs on, pass after pass
    o.start_at = host::ScriptTime{0, from};
    SeekingSession s(o, target);
    s.Run();
    if (s.landed_ns > target || s.landed_ns + 15 * 1000000 < target) {
      state.SkipWithError("the seek landed on the wrong frame");
      return;
    }
    state.SetIterationTime(s.seconds);
    total += s.seconds;
    worst = std::max(worst, s.seconds);
  }
  state.counters["latency_ms"] = total * 1e3 / state.iterations();
  state.counters["worst_ms"] = worst * 1e3;
  state.counters["of_goal"] = total / state.iterations() / 0.1;
}
BENCHMARK(BM_SeekLatency)
    ->Args({10, 30})      // back to 10 s, from 40 s
    ->Args({600, 60})     // back to 10 virtual minutes, from 11
    ->Args({600, -5})     // forward 5 s, to 10 minutes
    ->ArgNames({"target_s", "from_s"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
