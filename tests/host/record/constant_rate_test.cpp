// A constant frame rate from pictures at their own times: which picture each frame shows,
// that none is lost where the rate allows, and how the rate is given on the command line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/record/video_recorder.h"
#include "host/run/options.h"

namespace {

constexpr uint64_t kDisplayFrameNs = 14'268'123;  // about 1 / 70.086 s

struct RateCase {
  const char* name;
  host::FrameRate rate;
  std::vector<uint64_t> starts;  // the pictures' times, the first at 0
  uint64_t end_ns;
  uint64_t lost;
};

class ConstantRateCase : public testing::TestWithParam<RateCase> {};

// Frames follow each other from 0 to the end, show pictures in their order, and every
// picture not lost is in a frame that begins within one frame of its time.
TEST_P(ConstantRateCase, ShowsEveryPictureWithinAFrameOfItsTime) {
  const RateCase& c = GetParam();
  host::ConstantRate rate(c.rate);
  std::vector<std::pair<uint64_t, uint64_t>> frames;
  for (size_t i = 0; i < c.starts.size(); ++i) rate.Add(c.starts[i], i, &frames);
  rate.Finish(c.end_ns, &frames);
  const uint64_t period = rate.FrameStartNs(1);
  ASSERT_FALSE(frames.empty());
  const uint64_t num = static_cast<uint64_t>(c.rate.num), den = static_cast<uint64_t>(c.rate.den);
  EXPECT_EQ(frames.size(), (c.end_ns * num + den * 1'000'000'000 - 1) / (den * 1'000'000'000));
  for (size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(frames[k].first, k);
    if (k > 0) EXPECT_GE(frames[k].second, frames[k - 1].second) << "frame " << k;
  }
  uint64_t missing = 0;
  for (size_t i = 0; i < c.starts.size(); ++i) {
    bool found = false;
    for (const auto& [k, shown] : frames) {
      const int64_t gap = static_cast<int64_t>(rate.FrameStartNs(k)) - static_cast<int64_t>(c.starts[i]);
      found |= shown == i && std::llabs(gap) <= static_cast<int64_t>(period);
    }
    missing += !found;
  }
  EXPECT_EQ(missing, c.lost);
  EXPECT_EQ(rate.lost(), c.lost);
}

std::vector<uint64_t> DisplayFrames(std::initializer_list<uint64_t> frames) {
  std::vector<uint64_t> out;
  for (uint64_t f : frames) out.push_back(f * kDisplayFrameNs);
  return out;
}

std::vector<uint64_t> EveryDisplayFrame(uint64_t count) {
  std::vector<uint64_t> out;
  for (uint64_t f = 0; f < count; ++f) out.push_back(f * kDisplayFrameNs);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ConstantRateCase,
    testing::Values(
        // A picture of one display frame that falls between two frames of 60 (it lasts from
        // 85.6 to 99.9 ms; frames begin at 83.3 and 100 ms): the frame it begins in shows it.
        RateCase{"ShortPictureBetweenSamples", {60, 1}, DisplayFrames({0, 6, 7, 30}), 1'000'000'000, 0},
        // Two pictures begun within one frame: the second in the next one.
        RateCase{"TwoInOneFrame", {30, 1}, DisplayFrames({0, 10, 11, 12, 40}), 1'000'000'000, 0},
        RateCase{"Ntsc", {60000, 1001}, DisplayFrames({0, 5, 6, 7, 100, 101}), 2'000'000'000, 0},
        RateCase{"FasterThanTheDisplay", {240, 1}, EveryDisplayFrame(70), 1'000'000'000, 0},
        // A change at every display frame for a second: 70 pictures for 60 frames, so ten
        // are lost however they are chosen; a few in a row are all kept.
        RateCase{"EveryDisplayFrameForASecond", {60, 1}, EveryDisplayFrame(70), 1'000'000'000, 10},
        RateCase{"EveryDisplayFrameForAMoment", {60, 1}, EveryDisplayFrame(6), 1'000'000'000, 0},
        // A run shorter than one frame still has one.
        RateCase{"OneFrame", {50, 1}, {0}, 5'000'000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordFps, IsAWholeRateOrAnNtscOne) {
  struct Case {
    const char* text;
    bool ok;
    int num, den;
  };
  for (const Case& c : {Case{"60", true, 60, 1}, Case{"50", true, 50, 1}, Case{"30", true, 30, 1},
                        Case{"10", true, 10, 1}, Case{"240", true, 240, 1}, Case{"59.94", true, 60000, 1001},
                        Case{"29.97", true, 30000, 1001}, Case{"23.976", true, 24000, 1001}, Case{"9", false, 0, 0},
                        Case{"241", false, 0, 0}, Case{"0060", false, 0, 0}, Case{"59.9", false, 0, 0},
                        Case{"60.0", false, 0, 0}, Case{"-60", false, 0, 0}, Case{"", false, 0, 0},
                        Case{"60 ", false, 0, 0}}) {
    int num = 0, den = 0;
    EXPECT_EQ(host::ParseFrameRate(c.text, &num, &den), c.ok) << "'" << c.text << "'";
    if (c.ok) EXPECT_EQ(std::make_pair(num, den), std::make_pair(c.num, c.den)) << c.text;
  }
}

}  // namespace
