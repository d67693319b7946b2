// The crt look against its lower bound, in the same run: a whole picture rendered at the
// window's 1600 x 1200 and at 3840 x 2160, with each row renderer, against a memcpy of the
// output's bytes (what handing the picture on costs at the least); and the rows of one
// frame of the attract loop's animation, which is what the look costs while the show runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "host/render/look.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::vector<uint32_t> NoiseFrame() {
  std::vector<uint32_t> src(320 * 200);
  uint32_t seed = 1996;
  for (uint32_t& p : src) p = (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFFFF;
  return src;
}

// Arguments: output width, height, the renderer's index in CrtRowRenderers().
void BM_CrtLookVsMemcpy(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const host::CrtRowRenderer renderer = host::CrtRowRenderers()[state.range(2)];
  state.SetLabel(renderer.name);
  const std::vector<uint32_t> src = NoiseFrame();
  std::vector<uint32_t> out(static_cast<size_t>(w) * h), copy(out.size());
  double look_s = 0, copy_s = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    host::RenderCrt(src.data(), 320, 200, w, h, out.data(), renderer.render);
    benchmark::DoNotOptimize(out.data());
    const auto t1 = Clock::now();
    std::memcpy(copy.data(), out.data(), out.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(copy.data());
    const auto t2 = Clock::now();
    look_s += Seconds(t0, t1);
    copy_s += Seconds(t1, t2);
  }
  state.counters["look_ms"] = look_s * 1e3 / state.iterations();
  state.counters["memcpy_ms"] = copy_s * 1e3 / state.iterations();
  state.counters["ratio"] = look_s / copy_s;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int r = 0; r < static_cast<int>(host::CrtRowRenderers().size()); ++r) {
    b->Args({1600, 1200, r});
    b->Args({3840, 2160, r});
  }
}
BENCHMARK(BM_CrtLookVsMemcpy)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// A CrtPicture kept at 1600 x 1200 while 16 of the 200 rows change a frame, about what the
// attract loop's strip moves; against the whole picture made afresh.
void BM_CrtPictureChangedRows(benchmark::State& state) {
  std::vector<uint32_t> src = NoiseFrame();
  host::CrtPicture picture;
  picture.Render(src.data(), 320, 200, 1600, 1200);
  std::vector<uint32_t> whole(1600 * 1200);
  double rows_s = 0, whole_s = 0;
  int frame = 0;
  for (auto _ : state) {
    const int first = (frame++ * 16) % 192 + 4;
    for (int y = first; y < first + 16; ++y) src[y * 320 + frame % 320] ^= 0x010101;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(picture.Render(src.data(), 320, 200, 1600, 1200));
    const auto t1 = Clock::now();
    host::RenderCrt(src.data(), 320, 200, 1600, 1200, whole.data());
    benchmark::DoNotOptimize(whole.data());
    const auto t2 = Clock::now();
    rows_s += Seconds(t0, t1);
    whole_s += Seconds(t1, t2);
  }
  state.counters["changed_rows_ms"] = rows_s * 1e3 / state.iterations();
  state.counters["whole_ms"] = whole_s * 1e3 / state.iterations();
  state.counters["ratio"] = rows_s / whole_s;
}
BENCHMARK(BM_CrtPictureChangedRows)->Unit(benchmark::kMillisecond);

}  // namespace
