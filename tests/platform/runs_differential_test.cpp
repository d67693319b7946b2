// Accesses taken at once (runs) against the same accesses one by one: the clock, the memory,
// the registers, every frame the display shows and every event must be the same, bit for
// bit, whatever the picture and wherever the frame events fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "effects/transitions.h"
#include "main/program.h"
#include "tests/support/test_machine.h"

namespace {

using platform::pc;
using testing_support::MakeTempDir;
using testing_support::ResetMachine;
using testing_support::WriteFileBytes;

// A host that wants every frame and keeps a digest of each with its time.
class FrameLog : public testing_support::RecordingHost {
 public:
  bool WantsFrames() const override { return true; }
  void OnFrame(uint64_t t_ns, const platform::FrameSource* frame) override {
    RecordingHost::OnFrame(t_ns, frame);
    std::array<uint8_t, 320 * 200> pixels;
    std::array<uint32_t, 256> palette;
    frame->Indexed(pixels.data(), palette.data());
    uint64_t h = 14695981039346656037ull;
    for (uint8_t p : pixels) h = (h ^ p) * 1099511628211ull;
    for (uint32_t c : palette) h = (h ^ c) * 1099511628211ull;
    shown.push_back({t_ns, frame->Blank() ? 0 : h});
  }
  std::vector<std::pair<uint64_t, uint64_t>> shown;
};

// What a run leaves behind, for comparison.
struct Outcome {
  uint64_t now_ns = 0;
  std::vector<uint8_t> memory;
  std::array<uint8_t, 8> sequencer{};
  uint8_t sequencer_index = 0;
  std::array<uint8_t, 16> graphics{};
  uint8_t graphics_index = 0;
  std::array<uint8_t, 4> latches{};
  std::vector<std::pair<uint64_t, uint64_t>> shown;
  std::vector<std::string> events;
  int status = 0;
};

Outcome Capture(const FrameLog& host, int status) {
  Outcome o;
  o.now_ns = pc.Now();
  o.memory.assign(pc.vga.Memory().begin(), pc.vga.Memory().end());
  o.sequencer = pc.vga.seq.reg;
  o.sequencer_index = pc.vga.seq.index;
  o.graphics = pc.vga.gc.reg;
  o.graphics_index = pc.vga.gc.index;
  for (unsigned p = 0; p < 4; ++p) o.latches[p] = pc.vga.Latch(p);
  o.shown = host.shown;
  for (const platform::Event& e : host.events) {
    o.events.push_back(std::to_string(static_cast<int>(e.kind)) + " " + std::to_string(e.t_ns) + " " +
                       std::to_string(e.a) + " " + std::to_string(e.b) + " " + std::to_string(e.c) + " " +
                       std::to_string(e.d) + " " + e.text);
  }
  o.status = status;
  return o;
}

void ExpectSame(const Outcome& one_by_one, const Outcome& runs, const std::string& what) {
  EXPECT_EQ(runs.now_ns, one_by_one.now_ns) << what;
  EXPECT_TRUE(runs.memory == one_by_one.memory) << what << ": video memory differs";
  EXPECT_EQ(runs.sequencer, one_by_one.sequencer) << what;
  EXPECT_EQ(runs.sequencer_index, one_by_one.sequencer_index) << what;
  EXPECT_EQ(runs.graphics, one_by_one.graphics) << what;
  EXPECT_EQ(runs.graphics_index, one_by_one.graphics_index) << what;
  EXPECT_EQ(runs.latches, one_by_one.latches) << what;
  EXPECT_EQ(runs.shown, one_by_one.shown) << what << ": frames differ";
  EXPECT_EQ(runs.events, one_by_one.events) << what;
  EXPECT_EQ(runs.status, one_by_one.status) << what;
}

std::string PcxHeader(uint16_t width, uint16_t height) {
  std::string s(128, '\0');
  s[0] = 10;
  s[1] = 5;
  s[2] = 1;
  s[3] = 8;
  s[8] = static_cast<char>((width - 1) & 0xFF);
  s[9] = static_cast<char>((width - 1) >> 8);
  s[10] = static_cast<char>((height - 1) & 0xFF);
  s[11] = static_cast<char>((height - 1) >> 8);
  return s;
}

// A PCX file of random size and content: single codes, runs that cross rows and blocks,
// runs of count 0, and colours that need a run of one.
std::string RandomPcx(std::mt19937& rng) {
  const uint16_t width = static_cast<uint16_t>(1 + rng() % 700);
  const uint16_t height = static_cast<uint16_t>(1 + rng() % 300);
  std::string s = PcxHeader(width, height);
  const size_t codes = (rng() % 4 == 0) ? rng() % 5000 : size_t{width} * height;
  const int run_percent = static_cast<int>(rng() % 100);
  for (size_t i = 0; i < codes; ++i) {
    if (static_cast<int>(rng() % 100) < run_percent) {
      s.push_back(static_cast<char>(0xC0 | rng() % 64));
      s.push_back(static_cast<char>(rng()));
    } else {
      s.push_back(static_cast<char>(rng() % 0xC0));
    }
  }
  s.push_back(12);
  for (int i = 0; i < 768; ++i) s.push_back(static_cast<char>(rng()));
  return s;
}

// A PCX file as an encoder writes one: rows of colours in which a repeated colour is a run
// (ending with its row) and a colour from 0xC0 up on its own a run of one, so that where
// such colours are common the file is long rows of runs of one between short runs.
std::string EncodedPcx(std::mt19937& rng) {
  const uint16_t width = static_cast<uint16_t>(1 + rng() % 700);
  const uint16_t height = static_cast<uint16_t>(1 + rng() % 300);
  const int high_percent = static_cast<int>(rng() % 101);
  const int repeat_percent = static_cast<int>(rng() % 60);
  std::string s = PcxHeader(width, height);
  std::vector<uint8_t> row(width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool repeat = x > 0 && static_cast<int>(rng() % 100) < repeat_percent;
      const bool high = static_cast<int>(rng() % 100) < high_percent;
      row[x] = repeat ? row[x - 1] : static_cast<uint8_t>(high ? 0xC0 + rng() % 64 : rng() % 0xC0);
    }
    for (int x = 0; x < width;) {
      int n = 1;
      while (x + n < width && n < 63 && row[x + n] == row[x]) ++n;
      if (n > 1 || row[x] >= 0xC0) s.push_back(static_cast<char>(0xC0 | n));
      s.push_back(static_cast<char>(row[x]));
      x += n;
    }
  }
  s.push_back(12);
  for (int i = 0; i < 768; ++i) s.push_back(static_cast<char>(rng()));
  return s;
}

// Loads a picture with `load` on a machine of `profile` whose clock has run warm_up * 997
// steps, once one access at a time and once with runs, and expects both to leave the same.
template <typename Load>
void ExpectLoadSameBothWays(const std::string& dir, const char* profile, uint64_t warm_up, Load load,
                            const std::string& what) {
  Outcome results[2];
  for (int runs = 0; runs < 2; ++runs) {
    FrameLog host;
    ResetMachine(&host, true, profile, dir);
    pc.SetRuns(runs == 1);
    for (uint64_t i = 0; i < warm_up * 997; ++i) pc.Step();
    screen::Screen.SetView(0, 0);
    load();
    results[runs] = Capture(host, 0);
    pc.Attach(nullptr);
  }
  pc.SetRuns(true);
  ExpectSame(results[0], results[1], what);
}

TEST(RunsDifferential, RandomPcxPicturesLoadAsOneByOne) {
  const std::string dir = MakeTempDir("runs-pcx");
  std::mt19937 rng(20261222);
  const char* profiles[] = {"486", "pentium", "fast"};
  for (int round = 0; round < 60; ++round) {
    WriteFileBytes(dir + "/p.pcx", RandomPcx(rng));
    const char* profile = profiles[round % 3];
    // Places near the ends of the 16-bit coordinates and of the 64 KB planes too.
    const uint16_t places[][2] = {{0, 0}, {320, 200}, {3, 409}, {65500, 10}, {17, 65300}, {633, 405}};
    const auto& at = places[rng() % 6];
    // The clock at a random point of a frame, so that the events fall anywhere in the load.
    const uint64_t warm_up = rng() % 20;
    ExpectLoadSameBothWays(dir, profile, warm_up, [&] { screen::Screen.LoadPcx("p.pcx", at[0], at[1]); },
                           "round " + std::to_string(round) + " on " + profile);
    if (HasFailure()) return;
  }
}

TEST(RunsDifferential, EncodedPcxPicturesLoadAsOneByOne) {
  const std::string dir = MakeTempDir("runs-encoded-pcx");
  std::mt19937 rng(19960704);
  const char* profiles[] = {"486", "pentium", "fast"};
  for (int round = 0; round < 30; ++round) {
    WriteFileBytes(dir + "/p.pcx", EncodedPcx(rng));
    const char* profile = profiles[round % 3];
    const uint16_t places[][2] = {{0, 0}, {320, 200}, {65500, 10}, {17, 65300}};
    const auto& at = places[rng() % 4];
    const uint64_t warm_up = rng() % 20;
    ExpectLoadSameBothWays(dir, profile, warm_up, [&] { screen::Screen.LoadPcx("p.pcx", at[0], at[1]); },
                           "round " + std::to_string(round) + " on " + profile);
    if (HasFailure()) return;
  }
}

// Random block copies and clears over a screen of random content: copies that overlap
// their source closely in both directions, blocks that wrap at the end of the 64 KB planes
// and of the 16-bit coordinates, heights of 0 and "negative" ones, and the pixel calls of
// the transitions in between.
void RandomBlockWork(std::mt19937& rng, uint16_t width) {
  auto& s = screen::Screen;
  const auto coordinate = [&rng](uint32_t range) {
    switch (rng() % 4) {
      case 0:
        return static_cast<uint16_t>(65536 - 1 - rng() % 64);
      default:
        return static_cast<uint16_t>(rng() % range);
    }
  };
  for (int op = 0; op < 40; ++op) {
    const uint16_t x = coordinate(width);
    const uint16_t y = coordinate(410);
    const uint16_t w = static_cast<uint16_t>(rng() % 4 == 0 ? rng() % 16 : rng() % (width + 40));
    const uint16_t h = static_cast<uint16_t>(rng() % 8 == 0 ? 65536 - rng() % 3 : rng() % 220);
    switch (rng() % 5) {
      case 4: {
        // Rows of up to 16383 groups whose source and destination sit at the two ends of
        // the planes, so that one of them wraps in the middle of the row and the two
        // ranges then overlap in the order the copy runs against.
        const uint16_t wide = static_cast<uint16_t>(40000 + rng() % 25536);
        const uint16_t high = static_cast<uint16_t>(65536 / (width / 4) - 1 - rng() % 8);
        const uint16_t low = static_cast<uint16_t>(rng() % 4);
        if (rng() % 2 == 0) {
          s.CopyRect(x, high, wide, static_cast<uint16_t>(rng() % 2), x, low);
        } else {
          s.CopyRect(x, low, wide, static_cast<uint16_t>(rng() % 2), x, high);
        }
        break;
      }
      case 0: {
        // Near the source, so that the copy overlaps it forward or backward.
        const bool near = rng() % 2 == 0;
        const uint16_t to_x = near ? static_cast<uint16_t>(x + rng() % 17 - 8) : coordinate(width);
        const uint16_t to_y = near ? static_cast<uint16_t>(y + rng() % 5 - 2) : coordinate(410);
        s.CopyRect(x, y, w, static_cast<uint16_t>(h % 230), to_x, to_y);
        break;
      }
      case 1:
        s.ClearRect(x, y, w, h % 4 == 0 ? h : static_cast<uint16_t>(h % 230));
        break;
      case 2:
        for (uint16_t i = 0; i < w; ++i) s.PutPixel(static_cast<uint16_t>(x + i), y, static_cast<uint8_t>(rng()));
        break;
      default:
        for (uint16_t i = 0; i < w; ++i) {
          pc.Step();
          const uint8_t c = s.GetPixel(static_cast<uint16_t>(x + i), static_cast<uint16_t>(y + 200));
          s.PutPixel(static_cast<uint16_t>(x + i), y, c);
        }
        break;
    }
  }
}

TEST(RunsDifferential, RandomBlockCopiesAndClearsMatchOneByOne) {
  std::mt19937 rng(20261223);
  const char* profiles[] = {"486", "pentium", "fast"};
  const uint16_t widths[] = {640, 320, 1024, 64};
  for (int round = 0; round < 24; ++round) {
    const char* profile = profiles[round % 3];
    const uint16_t width = widths[rng() % 4];
    const uint64_t warm_up = rng() % 20;
    const uint32_t seed = static_cast<uint32_t>(rng());
    // Every fourth round with a bus log, which must come out the same access for access.
    const bool logged = round % 4 == 3;
    Outcome results[2];
    std::vector<platform::BusOp> logs[2];
    for (int runs = 0; runs < 2; ++runs) {
      FrameLog host;
      ResetMachine(&host, false, profile);
      screen::Screen.Init(width);
      pc.SetRuns(runs == 1);
      std::mt19937 content(seed);
      for (uint32_t i = 0; i < platform::vga::Adapter::kPlaneSize; ++i) {
        pc.vga.SetPlaneByte(i & 3, static_cast<uint16_t>(i), static_cast<uint8_t>(content()));
      }
      for (uint64_t i = 0; i < warm_up * 997; ++i) pc.Step();
      if (logged) pc.LogBus(&logs[runs]);
      std::mt19937 work(seed);
      RandomBlockWork(work, width);
      pc.LogBus(nullptr);
      results[runs] = Capture(host, 0);
      pc.Attach(nullptr);
    }
    pc.SetRuns(true);
    const std::string what = "round " + std::to_string(round) + " on " + profile + ", width " + std::to_string(width);
    ExpectSame(results[0], results[1], what);
    EXPECT_TRUE(logs[0] == logs[1]) << what << ": bus logs differ";
    if (HasFailure()) return;
  }
}

// The column blend over two pictures that are the same but for a few pixels (or none): it
// waits for a key, taking the settled steps at once, and must do so as one by one.
TEST(RunsDifferential, ColumnBlendOverSettledPicturesAsOneByOne) {
  std::mt19937 rng(20261223);
  const char* profiles[] = {"486", "pentium", "fast"};
  for (int round = 0; round < 12; ++round) {
    const char* profile = profiles[round % 3];
    const int differing = round % 4 == 0 ? 0 : static_cast<int>(rng() % 40);
    std::vector<std::array<uint16_t, 3>> pixels;  // x, y, colour in the upper quadrant
    for (int i = 0; i < differing; ++i) {
      pixels.push_back({static_cast<uint16_t>(rng() % 320), static_cast<uint16_t>(rng() % 200),
                        static_cast<uint16_t>(rng() % 256)});
    }
    const uint64_t key_ns = 50'000'000 + rng() % 400'000'000;
    const uint64_t warm_up = rng() % 20;
    Outcome results[2];
    for (int runs = 0; runs < 2; ++runs) {
      FrameLog host;
      ResetMachine(&host, true, profile);
      pc.SetRuns(runs == 1);
      for (uint16_t y = 0; y < 200; ++y) {
        for (uint16_t x = 0; x < 320; ++x) {
          const auto colour = static_cast<uint8_t>((x * 7 + y * 3) / 5);
          screen::Screen.PutPixel(x, y, colour);
          screen::Screen.PutPixel(x, static_cast<uint16_t>(y + 200), colour);
        }
      }
      for (const auto& p : pixels) screen::Screen.PutPixel(p[0], p[1], static_cast<uint8_t>(p[2]));
      for (uint64_t i = 0; i < warm_up * 997; ++i) pc.Step();
      host.KeyAt(pc.Now() + key_ns, 'x');
      effects::OpenColumnBlend();
      results[runs] = Capture(host, 0);
      pc.Attach(nullptr);
    }
    pc.SetRuns(true);
    ExpectSame(results[0], results[1], "round " + std::to_string(round) + " on " + profile);
    if (HasFailure()) return;
  }
}

// A text-header picture of random size, type and content: rows wider than the clipping
// area, heights of 0, packed counts of 0 to 3 (which the counter rule makes long), and files
// that end early, so that the rest of the picture is drawn in colour 26.
std::string RandomTextImage(std::mt19937& rng) {
  const int width = static_cast<int>(rng() % 720) - 4;
  const int height = static_cast<int>(rng() % 260) - 2;
  const bool packed = rng() % 2 == 0;
  std::string s = std::to_string(width) + "\r\n" + std::to_string(height) + "\r\n" + (packed ? "P" : "R") + "\r\n";
  for (int i = 0; i < 768; ++i) s.push_back(static_cast<char>(rng() % 64));
  const size_t positions = static_cast<size_t>(std::max(width + 1, 0)) * static_cast<size_t>(std::max(height + 1, 0));
  const int short_percent = static_cast<int>(rng() % 100);
  // Raw data takes a byte a position; a packed pair, with short counts as often as asked.
  const size_t needed = packed ? 2 * positions / (1 + static_cast<size_t>(100 - short_percent) * 128 / 100) + 2 : positions;
  const size_t bytes = rng() % 2 == 0 ? rng() % (needed + 1) : needed + needed / 8;
  for (size_t i = 0; i < bytes; ++i) {
    if (packed && i % 2 == 1 && static_cast<int>(rng() % 100) >= short_percent) {
      s.push_back(static_cast<char>(rng() % 4));
    } else {
      s.push_back(static_cast<char>(rng()));
    }
  }
  return s;
}

TEST(RunsDifferential, RandomTextHeaderPicturesLoadAsOneByOne) {
  const std::string dir = MakeTempDir("runs-text");
  std::mt19937 rng(20261224);
  const char* profiles[] = {"486", "pentium", "fast"};
  for (int round = 0; round < 45; ++round) {
    WriteFileBytes(dir + "/p.txt", RandomTextImage(rng));
    const char* profile = profiles[round % 3];
    // Inside, at the edges of the clipping area and partly before it.
    const uint16_t places[][2] = {{0, 0}, {5, 3}, {3, 190}, {65500, 10}, {17, 65400}, {300, 0}};
    const auto& at = places[rng() % 6];
    const uint64_t warm_up = rng() % 20;
    ExpectLoadSameBothWays(dir, profile, warm_up, [&] { screen::Screen.LoadTextImage("p.txt", at[0], at[1]); },
                           "round " + std::to_string(round) + " on " + profile);
    if (HasFailure()) return;
  }
}

template <void (*Transition)(uint16_t&)>
void WithOwnCounter() {
  uint16_t step = 0;
  Transition(step);
}

// Each transition over a screen of random bytes, the frame events falling elsewhere in each
// round: the points in runs leave what the points one by one leave, the latches and the
// registers included, right after the transition.
TEST(RunsDifferential, TransitionsOverRandomScreensMatchOneByOne) {
  const struct {
    const char* name;
    void (*run)();
  } transitions[] = {
      {"OpenCrossOutward", WithOwnCounter<effects::OpenCrossOutward>},
      {"OpenFallingDiagonals", WithOwnCounter<effects::OpenFallingDiagonals>},
      {"OpenRisingDiagonals", WithOwnCounter<effects::OpenRisingDiagonals>},
      {"OpenCrossInward", WithOwnCounter<effects::OpenCrossInward>},
      {"OpenSpiralOutward", WithOwnCounter<effects::OpenSpiralOutward>},
      {"OpenSpiralInward", WithOwnCounter<effects::OpenSpiralInward>},
      {"OpenHorizontalBands", WithOwnCounter<effects::OpenHorizontalBands>},
      {"OpenVerticalStrips", WithOwnCounter<effects::OpenVerticalStrips>},
      {"CloseVerticalStrips", effects::CloseVerticalStrips},
      {"CloseHorizontalBands", effects::CloseHorizontalBands},
      {"CloseDiagonals", effects::CloseDiagonals},
      {"CloseRandomPixels", effects::CloseRandomPixels},
  };
  const std::string dir = MakeTempDir("transitions");
  std::mt19937 rng(23);
  for (const auto& t : transitions) {
    for (const char* profile : {"486", "pentium", "fast"}) {
      const uint64_t warm_up = rng() % 20;
      const uint32_t seed = rng();
      ExpectLoadSameBothWays(
          dir, profile, warm_up,
          [&] {
            std::mt19937 fill(seed);
            for (uint32_t offset = 0; offset < 65536; ++offset) {
              for (unsigned plane = 0; plane < 4; ++plane) {
                pc.vga.SetPlaneByte(plane, static_cast<uint16_t>(offset), static_cast<uint8_t>(fill()));
              }
            }
            t.run();
          },
          std::string(t.name) + " on " + profile);
      if (HasFailure()) return;
    }
  }
}

struct ShowCase {
  const char* profile;
  uint16_t open_slot;
  uint16_t close_slot;
};

class RunsDifferentialShow : public ::testing::TestWithParam<ShowCase> {};

// The whole show, keys reaching every phase of the attract loop's table.
TEST_P(RunsDifferentialShow, MatchesOneByOne) {
  const ShowCase c = GetParam();
  const std::string pictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
  Outcome results[2];
  for (int runs = 0; runs < 2; ++runs) {
    FrameLog host;
    ResetMachine(&host, false, c.profile, pictures);
    pc.SetRuns(runs == 1);
    show::Overrides = {c.open_slot, c.close_slot};
    host.KeyAtStep(14, 'B');
    host.KeyAtStep(14, 'x');
    host.KeyAtStep(14, 0x1B);
    const int status = show::RunProgram();
    results[runs] = Capture(host, status);
    pc.Attach(nullptr);
  }
  pc.SetRuns(true);
  show::Overrides = {};
  ExpectSame(results[0], results[1], std::string(c.profile) + " open " + std::to_string(c.open_slot) +
                                         " close " + std::to_string(c.close_slot));
}

std::vector<ShowCase> AllSlots() {
  std::vector<ShowCase> cases;
  for (const char* profile : {"486", "pentium", "fast"}) {
    for (uint16_t open = 1; open <= 10; ++open) cases.push_back({profile, open, static_cast<uint16_t>(1 + open % 4)});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EverySlotAndMachine, RunsDifferentialShow, ::testing::ValuesIn(AllSlots()),
                         [](const auto& info) {
                           return std::string("m") + info.param.profile + "_open" +
                                  std::to_string(info.param.open_slot) + "_close" +
                                  std::to_string(info.param.close_slot);
                         });

}  // namespace
