// The hot paths of the emulated PC against their lower bounds, each pair timed in the same
// run: PutPixel through the adapter model against a raw store into planar arrays, frame
// composition against a memcpy of the same number of bytes, and the whole show headless
// against its virtual duration.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/realtime/live_picture.h"
#include "main/program.h"
#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::pc;
using screen::Screen;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

class QuietHost : public platform::Host {
 public:
  void OnFrame(uint64_t, const platform::FrameSource*) override {}
  bool OnConsoleLine(uint64_t, std::string_view) override { return true; }
  void OnEvent(const platform::Event& e) override {
    if (e.kind == platform::Event::Kind::kStage && e.a == show::kStepAttractLoop) {
      pc.keyboard().Push({0x1B, 0x01});
    }
  }
};

void FreshScreen(const char* profile = "486", std::string dir = ".") {
  platform::Machine::Settings s;
  s.profile = platform::FindProfile(profile);
  s.start = {12, 0, 0, 0};
  s.directory = std::move(dir);
  pc.Reset(s);
  show::ResetGlobals();
  Screen.Init(640);
}

std::array<std::array<uint8_t, 65536>, 4> raw_planes;

void BM_PutPixelVsRawPlanarStore(benchmark::State& state) {
  FreshScreen();
  double model_s = 0, raw_s = 0;
  uint64_t pixels = 0;
  uint8_t colour = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (uint16_t y = 0; y < 200; ++y) {
      for (uint16_t x = 0; x < 320; ++x) Screen.PutPixel(x, y, colour);
    }
    const auto t1 = Clock::now();
    for (uint16_t y = 0; y < 200; ++y) {
      for (uint16_t x = 0; x < 320; ++x) {
        raw_planes[x & 3][static_cast<uint16_t>(y * 160 + x / 4)] = colour;
        benchmark::ClobberMemory();
      }
    }
    const auto t2 = Clock::now();
    model_s += Seconds(t0, t1);
    raw_s += Seconds(t1, t2);
    pixels += 64000;
    ++colour;
  }
  state.counters["model_ns_per_pixel"] = model_s * 1e9 / pixels;
  state.counters["raw_ns_per_pixel"] = raw_s * 1e9 / pixels;
  state.counters["ratio"] = model_s / raw_s;
}
BENCHMARK(BM_PutPixelVsRawPlanarStore)->Unit(benchmark::kMillisecond);

// The adapter's frame as the machine hands it to a front end, a new generation each time.
class AdapterFrame : public platform::FrameSource {
 public:
  bool Blank() const override { return pc.vga.Blank(); }
  void Indexed(uint8_t* pixels, uint32_t* palette) const override {
    pc.vga.ComposeIndexed(pixels);
    std::memcpy(palette, pc.vga.dac.xrgb.data(), 256 * sizeof(uint32_t));
  }
  uint64_t Generation() const override { return generation; }
  uint64_t generation = 0;
};

// A frame as the live front ends take it (the window, the terminal, the page): composed
// through the live picture, compared with the last one and converted to 32-bit pixels. The
// view moves by a pixel every frame, so that every row changes and is converted again: the
// most a frame costs. Against a memcpy of the frame's 256,000 bytes, in the same run.
void BM_ComposeVsMemcpy(benchmark::State& state) {
  FreshScreen();
  for (uint16_t y = 0; y < 409; ++y) {
    for (uint16_t x = 0; x < 640; ++x) pc.vga.SetPlaneByte(x & 3, y * 160 + x / 4, static_cast<uint8_t>(x ^ y));
  }
  host::LivePicture picture;
  AdapterFrame frame;
  std::vector<uint8_t> src(320 * 200 * 4, 1), dst(src.size());
  double compose_s = 0, copy_s = 0;
  uint16_t x = 0;
  for (auto _ : state) {
    Screen.SetView(x++ % 2 + 3, 200);  // panning in force
    ++frame.generation;
    const auto t0 = Clock::now();
    picture.Take(frame);
    benchmark::DoNotOptimize(picture.Xrgb());
    const auto t1 = Clock::now();
    std::memcpy(dst.data(), src.data(), dst.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    compose_s += Seconds(t0, t1);
    copy_s += Seconds(t1, t2);
  }
  state.counters["compose_us"] = compose_s * 1e6 / state.iterations();
  state.counters["memcpy_256000_us"] = copy_s * 1e6 / state.iterations();
  state.counters["ratio"] = compose_s / copy_s;
}
BENCHMARK(BM_ComposeVsMemcpy)->Unit(benchmark::kMicrosecond);

void BM_HeadlessShowVsVirtualTime(benchmark::State& state) {
  const std::string pictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
  const std::string dir = std::filesystem::exists(pictures + "/nutz.los") ? pictures : ".";
  QuietHost host;
  double wall_s = 0, virtual_s = 0;
  for (auto _ : state) {
    platform::Machine::Settings s;
    s.start = {12, 0, 0, 0};
    s.directory = dir;
    s.profile = platform::FindProfile(state.range(0) == 0 ? "486" : "pentium");
    pc.Reset(s);
    pc.Attach(&host);
    show::ResetGlobals();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(show::RunProgram());
    wall_s += Seconds(t0, Clock::now());
    virtual_s += pc.Now() / 1e9;
    pc.Attach(nullptr);
  }
  state.counters["virtual_s"] = virtual_s / state.iterations();
  state.counters["wall_ms"] = wall_s * 1e3 / state.iterations();
  state.counters["times_real_time"] = virtual_s / wall_s;
}
BENCHMARK(BM_HeadlessShowVsVirtualTime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
