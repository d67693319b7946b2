// PCX decode and draw of a 320 x 200 picture by LoadPcx on the "fast" machine, against
// Pillow's PCX decoder (Debian's python3-pil) on the same bytes in the same run. Pillow is
// timed inside one Python process over many decodes, so its start-up is not counted. Both
// sides give the best of five rounds of 200 decodes (the mean of each round): the machine
// is shared, and the best round is the one least disturbed.
//
// Counters: pillow_us (one Pillow decode), ours_us (one LoadPcx), ratio (ours / Pillow;
// the goal is 0.5 or less), and putpixel_us: the 64,000 PutPixel calls alone, the floor
// under any loader that draws each pixel with one PutPixel.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace {

using platform::pc;
using screen::Screen;

// The bundled "wirkungs.los" when it is there, else a picture of gradients and bands whose
// rows mix runs and single codes as real pictures do.
std::string PictureBytes() {
  const std::filesystem::path bundled =
      std::filesystem::path(QUADSHOW_SOURCE_DIR) / "pictures" / "wirkungs.los";
  if (std::filesystem::exists(bundled)) {
    std::ifstream in(bundled, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string s(128, '\0');
  s[0] = 10;
  s[1] = 5;
  s[2] = 1;
  s[3] = 8;
  s[8] = static_cast<char>(319 & 0xFF);
  s[9] = static_cast<char>(319 >> 8);
  s[10] = static_cast<char>(199);
  s[65] = 1;
  s[66] = static_cast<char>(320 & 0xFF);
  s[67] = static_cast<char>(320 >> 8);
  for (int y = 0; y < 200; ++y) {
    std::vector<uint8_t> row(320);
    for (int x = 0; x < 320; ++x) {
      row[x] = static_cast<uint8_t>(x < 160 ? (x * 3 + y) & 0xFF : 16 + ((x / 12 + y / 10) % 8) * 16);
    }
    for (int x = 0; x < 320;) {
      int n = 1;
      while (x + n < 320 && n < 63 && row[x + n] == row[x]) ++n;
      if (n > 1 || row[x] >= 0xC0) s.push_back(static_cast<char>(0xC0 | n));
      s.push_back(static_cast<char>(row[x]));
      x += n;
    }
  }
  s.push_back(12);
  for (int i = 0; i < 768; ++i) s.push_back(static_cast<char>(i % 256));
  return s;
}

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/quadshow-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir = pattern;
    path = dir + "/wirkungs.los";
    std::ofstream(path, std::ios::binary) << PictureBytes();
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
  std::string dir;
  std::string path;
};

// Microseconds per decode by Pillow, or a negative number when it cannot be run.
double PillowMicroseconds(const std::string& dir, const std::string& path) {
  const std::string script =
      "import io, time\n"
      "from PIL import Image\n"
      "data = open('" + path + "', 'rb').read()\n"
      "def once():\n"
      "    im = Image.open(io.BytesIO(data)); im.load(); return im\n"
      "assert once().size == (320, 200)\n"
      "best = None\n"
      "for _ in range(5):\n"
      "    n = 200; t = time.perf_counter()\n"
      "    for _ in range(n): once()\n"
      "    per = (time.perf_counter() - t) / n * 1e6\n"
      "    best = per if best is None else min(best, per)\n"
      "print(best)\n";
  const std::string script_path = dir + "/pillow.py";
  std::ofstream(script_path) << script;
  FILE* p = popen(("/usr/bin/python3 " + script_path + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return -1;
  char line[64] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  const int status = pclose(p);
  return got && status == 0 ? std::atof(line) : -1;
}

void BM_LoadPcxAgainstPillow(benchmark::State& state) {
  const Fixture f;
  platform::Machine::Settings settings;
  settings.profile = platform::FindProfile("fast");
  settings.directory = f.dir;
  pc.Reset(settings);
  Screen.Reset();
  Screen.Init(640);

  const double pillow_us = PillowMicroseconds(f.dir, f.path);
  if (pillow_us <= 0) {
    state.SkipWithError("Pillow (python3-pil) could not decode the picture");
    return;
  }
  for (auto _ : state) Screen.LoadPcx("wirkungs.los", 0, 0);
  double ours_us = 0;
  for (int round = 0; round < 5; ++round) {
    constexpr int kLoads = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoads; ++i) Screen.LoadPcx("wirkungs.los", 0, 0);
    const double per = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kLoads;
    ours_us = round == 0 ? per : std::min(ours_us, per);
  }

  constexpr int kFloorRounds = 50;
  const auto floor_start = std::chrono::steady_clock::now();
  for (int round = 0; round < kFloorRounds; ++round) {
    for (uint16_t y = 0; y < 200; ++y) {
      for (uint16_t x = 0; x < 320; ++x) Screen.PutPixel(x, y, static_cast<uint8_t>(x + round));
    }
  }
  const double floor_us = std::chrono::duration<double, std::micro>(
                              std::chrono::steady_clock::now() - floor_start).count() / kFloorRounds;
  state.counters["pillow_us"] = pillow_us;
  state.counters["ours_us"] = ours_us;
  state.counters["ratio"] = ours_us / pillow_us;
  state.counters["putpixel_us"] = floor_us;
}
BENCHMARK(BM_LoadPcxAgainstPillow)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
