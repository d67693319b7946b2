#include "tests/support/speaker_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <regex>
#include <sstream>

namespace testing_support {
namespace {

constexpr double kRate = 48000;

std::vector<int16_t> Samples(const std::string& raw) {
  std::vector<int16_t> pcm(raw.size() / 2);
  if (!pcm.empty()) std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
  return pcm;
}

}  // namespace

std::vector<Tone> TracedTones(const std::string& trace) {
  std::vector<Tone> out;
  static const std::regex tone(R"re(\{"t":([0-9.]+),"event":"tone","hz":([0-9]+)\})re");
  std::stringstream in(trace);
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, m, tone)) out.push_back({std::stod(m[1]), std::stoi(m[2])});
  }
  return out;
}

void ExpectTonesInSound(const std::string& raw, const std::vector<Tone>& tones) {
  ASSERT_FALSE(tones.empty());
  const std::vector<int16_t> pcm = Samples(raw);
  int peak = 0;
  for (int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
  ASSERT_GT(peak, 1000) << "no sound at all";
  // The wave's level: +1 high, -1 low, 0 between (the steps' ringing never reaches half).
  auto level = [&](size_t i) { return pcm[i] > peak / 2 ? 1 : pcm[i] < -peak / 2 ? -1 : 0; };
  size_t start = 0;
  while (level(start) == 0) ++start;
  auto at = [&](double t) { return static_cast<int64_t>(start) + std::llround((t - tones[0].t) * kRate); };
  for (int64_t i = 0; i < at(tones[0].t - 0.001); ++i) ASSERT_EQ(pcm[i], 0) << "sound before the tones";
  for (int64_t i = at(tones.back().t + 0.002); i < static_cast<int64_t>(pcm.size()); ++i) {
    ASSERT_EQ(pcm[i], 0) << "sound after the tones";
  }
  // Each tone starts high and its level flips every half period until the next change. The
  // feed may shift the sound by a few milliseconds against the clock (a busy host), so each
  // flip is looked for within 5 ms of its time, and none may lie between.
  std::vector<int64_t> flips;
  for (int previous = 0, i = 0; i < static_cast<int>(pcm.size()); ++i) {
    const int l = level(i);
    if (l != 0 && previous != 0 && l != previous) flips.push_back(i);
    if (l != 0) previous = l;
  }
  const int64_t slack = static_cast<int64_t>(0.005 * kRate);
  for (size_t k = 0; k + 1 < tones.size(); ++k) {
    if (tones[k].hz == 0) continue;
    const double half = 1.0 / (2 * tones[k].hz);
    int64_t expected = 0;
    for (int n = 1; tones[k].t + n * half < tones[k + 1].t; ++n, ++expected) {
      const int64_t when = at(tones[k].t + n * half);
      const auto near = std::lower_bound(flips.begin(), flips.end(), when - slack);
      EXPECT_TRUE(near != flips.end() && *near <= when + slack)
          << "tone " << k << " (" << tones[k].hz << " Hz at " << tones[k].t << " s): no flip " << n;
    }
    const auto first = std::lower_bound(flips.begin(), flips.end(), at(tones[k].t + half) - slack);
    const auto last = std::upper_bound(flips.begin(), flips.end(), at(tones[k].t + expected * half) + slack);
    EXPECT_EQ(last - first, expected) << "tone " << k << " (" << tones[k].hz << " Hz): other flips";
  }
}

void ExpectSilence(const std::string& raw) {
  const std::vector<int16_t> pcm = Samples(raw);
  const auto loud = std::find_if(pcm.begin(), pcm.end(), [](int16_t v) { return v != 0; });
  EXPECT_TRUE(loud == pcm.end()) << "sound at sample " << (loud - pcm.begin()) << " of " << pcm.size();
}

}  // namespace testing_support
