// The GIF recorder's timing and colours on made-up frames, decoded by Pillow.
#include "host/record/gif_recorder.h"

#include <gtest/gtest.h>

#include <numeric>

#include "tests/host/record/record_support.h"
#include "tests/support/test_machine.h"

namespace {

using record_testing::DecodeGif;
using record_testing::PythonWithPillow;

constexpr uint64_t kFrameNs = 14'268'123;  // the display's frame period
constexpr uint64_t kMs = 1'000'000;

struct Shown {
  uint64_t t_ns;
  uint8_t index;     // every pixel of the frame
  uint32_t colour;   // that index's DAC colour
};

struct TimingCase {
  const char* name;
  std::vector<Shown> frames;
  uint64_t end_ns;
};

std::vector<Shown> EveryFrame(int count, uint64_t first_ns = kFrameNs) {
  std::vector<Shown> frames;
  for (int i = 0; i < count; ++i) {
    frames.push_back({first_ns + i * kFrameNs, static_cast<uint8_t>(i % 200), 0x010203u * static_cast<uint32_t>(i % 80)});
  }
  return frames;
}

class GifTiming : public testing::TestWithParam<TimingCase> {};

TEST_P(GifTiming, DelaysOfAtLeastTwoHundredthsAddUpToTheEndAndTheLastFrameShows) {
  if (PythonWithPillow().empty()) GTEST_SKIP() << "no Python with Pillow";
  const TimingCase& c = GetParam();
  const std::string path = testing_support::MakeTempDir("gif-timing") + "/t.gif";
  host::GifRecorder gif;
  ASSERT_EQ(gif.Open(path, 320, 200), "");
  std::vector<uint8_t> pixels(320 * 200);
  std::vector<uint32_t> palette(256, 0x102030);
  for (const Shown& f : c.frames) {
    std::fill(pixels.begin(), pixels.end(), f.index);
    palette[f.index] = f.colour;
    const host::FrameImage image{pixels.data(), palette.data()};
    ASSERT_EQ(gif.Frame(f.t_ns, &image), "");
  }
  ASSERT_EQ(gif.Finish(c.end_ns), "");
  auto decoded = DecodeGif(path, {});
  ASSERT_EQ(decoded.error, "");
  const int last = static_cast<int>(decoded.durations_ms.size()) - 1;
  decoded = DecodeGif(path, {last});
  ASSERT_EQ(decoded.error, "");
  for (int d : decoded.durations_ms) EXPECT_GE(d, 20);
  const int total = std::accumulate(decoded.durations_ms.begin(), decoded.durations_ms.end(), 0);
  EXPECT_EQ(total, static_cast<int>((c.end_ns + 5 * kMs) / (10 * kMs)) * 10);
  const uint32_t expected = c.frames.empty() ? 0 : c.frames.back().colour;
  ASSERT_EQ(decoded.frames.size(), 1u);
  EXPECT_EQ(decoded.frames[0][0], expected);
  EXPECT_EQ(decoded.frames[0][320 * 200 - 1], expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, GifTiming,
    testing::Values(
        // Changes on every frame at 70 Hz: merged into images of 2 hundredths or more.
        TimingCase{"every_frame", EveryFrame(140), 2000 * kMs},
        // The last change 4 ms before the end: it takes its 2 hundredths from the one before.
        TimingCase{"late_last_change", {{0, 1, 0xFF0000}, {500 * kMs, 2, 0x00FF00}, {996 * kMs, 3, 0x0000FF}}, 1000 * kMs},
        // Two changes within one hundredth after a long still: the later one is shown.
        TimingCase{"close_pair", {{0, 1, 0xFF0000}, {700 * kMs, 2, 0x00FF00}, {705 * kMs, 3, 0x0000FF}}, 900 * kMs},
        // A still picture longer than the 655.35 s that one delay can hold.
        TimingCase{"long_still", {{0, 1, 0xFF0000}, {10 * kMs, 2, 0x00FF00}}, 1400'000 * kMs},
        // The same indices under a new palette: a colour change all the same.
        TimingCase{"palette_only", {{0, 7, 0x112233}, {300 * kMs, 7, 0x445566}}, 600 * kMs},
        // Nothing shown at all: still a GIF, black, as long as the run.
        TimingCase{"no_frames", {}, 250 * kMs}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
