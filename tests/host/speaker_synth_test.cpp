#include "host/render/speaker_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "platform/speaker.h"

namespace host {
namespace {

constexpr int kRate = 48000;
constexpr uint64_t kMs = 1000000;

std::vector<float> RenderTone(uint32_t divisor, bool filter, size_t count, uint64_t start_ns = 0) {
  SpeakerSynth synth(kRate, {.speaker_filter = filter});
  synth.Change(start_ns, {true, divisor});
  std::vector<float> out(count);
  synth.Render(out.data(), out.size());
  return out;
}

// Power spectrum of a Blackman-Harris-windowed block whose length is a power of two.
std::vector<double> PowerSpectrum(const std::vector<float>& samples) {
  const size_t n = samples.size();
  std::vector<std::complex<double>> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double p = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1);
    const double w = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
    x[i] = samples[i] * w;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * w;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
  std::vector<double> power(n / 2);
  for (size_t i = 0; i < n / 2; ++i) power[i] = std::norm(x[i]);
  return power;
}

struct AliasCase {
  uint32_t divisor;
  bool filter;
};

class SpeakerAliasTest : public ::testing::TestWithParam<AliasCase> {};

// Everything that is neither the tone nor one of its harmonics below half the sample rate
// is an alias folded back from above it.
TEST_P(SpeakerAliasTest, AliasesStayFortyDecibelsUnderTheFundamental) {
  const AliasCase c = GetParam();
  const double hz = static_cast<double>(platform::kPitHz) / c.divisor;
  constexpr size_t kN = 65536;
  std::vector<float> all = RenderTone(c.divisor, c.filter, kN + 4800);
  const std::vector<float> block(all.begin() + 4800, all.end());  // past the filter's settling
  const std::vector<double> power = PowerSpectrum(block);
  const double bin_hz = static_cast<double>(kRate) / kN;
  constexpr int kSpread = 8;  // the window's main lobe, in bins
  std::vector<bool> harmonic(power.size(), false);
  for (int k = 1; k * hz < kRate / 2.0; ++k) {
    const int centre = static_cast<int>(std::lround(k * hz / bin_hz));
    for (int b = centre - kSpread; b <= centre + kSpread; ++b) {
      if (b >= 0 && b < static_cast<int>(power.size())) harmonic[b] = true;
    }
  }
  const int fundamental_bin = static_cast<int>(std::lround(hz / bin_hz));
  double fundamental = 0, alias = 0;
  for (int b = 0; b < static_cast<int>(power.size()); ++b) {
    if (std::abs(b - fundamental_bin) <= kSpread) fundamental += power[b];
    else if (!harmonic[b] && b > kSpread) alias += power[b];
  }
  const double db = 10 * std::log10(fundamental / std::max(alias, 1e-300));
  EXPECT_GE(db, 40.0) << hz << " Hz, filter " << c.filter;
}

INSTANTIATE_TEST_SUITE_P(
    TonesFromOneToTenKilohertz, SpeakerAliasTest,
    ::testing::Values(AliasCase{1193, false}, AliasCase{597, false}, AliasCase{341, false},
                      AliasCase{239, false}, AliasCase{170, false}, AliasCase{133, false},
                      AliasCase{119, false}, AliasCase{239, true}, AliasCase{119, true}));

// Where the raw wave crosses zero going down or up: its edges, to a fraction of a sample.
std::vector<double> Crossings(const std::vector<float>& s, size_t from) {
  std::vector<double> at;
  for (size_t i = from + 1; i < s.size(); ++i) {
    if ((s[i - 1] > 0) != (s[i] > 0) && s[i - 1] != s[i]) {
      at.push_back(static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]));
    }
  }
  return at;
}

TEST(SpeakerSynth, EdgesFallAtThePitTimesAndKeepTheirPhaseAcrossADivisorChange) {
  // 1193182 / 2386 is about 500 Hz: a half period of 48 samples.
  constexpr uint32_t kSlow = 2386, kFast = 1193;
  const double slow_half = kRate * kSlow / (2.0 * platform::kPitHz);
  const double fast_half = kRate * kFast / (2.0 * platform::kPitHz);
  SpeakerSynth synth(kRate, {.speaker_filter = false});
  const uint64_t on_ns = 3 * kMs + 123456;  // between samples
  const uint64_t change_ns = 10 * kMs;      // in the middle of a half period
  synth.Change(on_ns, {true, kSlow});
  synth.Change(change_ns, {true, kFast});
  std::vector<float> out(2400);
  synth.Render(out.data(), out.size());

  const double on = on_ns * kRate / 1e9, change = change_ns * kRate / 1e9;
  EXPECT_GT(out[static_cast<size_t>(on) + 30], 0.3f) << "the gate opens with the output high";
  std::vector<double> expected;
  double edge = on + slow_half;
  for (; edge < change; edge += slow_half) expected.push_back(edge);
  // The half period under way at the change ends with the old count.
  for (expected.push_back(edge), edge += fast_half; edge < 2300; edge += fast_half) expected.push_back(edge);
  const std::vector<double> got = Crossings(out, static_cast<size_t>(on) + 30);
  ASSERT_GE(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(got[i], expected[i], 0.05) << "edge " << i;
}

TEST(SpeakerSynth, IsExactlySilentWhileTheGateIsOff) {
  for (bool filter : {false, true}) {
    SpeakerSynth synth(kRate, {.speaker_filter = filter});
    std::vector<float> before(4800);
    synth.Render(before.data(), before.size());
    for (float s : before) ASSERT_EQ(s, 0.0f);
    synth.Change(100 * kMs, {true, 59659});  // 20 Hz, as the attract loop's beat
    synth.Change(210 * kMs, {false, 59659});
    std::vector<float> out(kRate);
    synth.Render(out.data(), out.size());
    bool sounded = false;
    for (size_t i = 0; i < out.size(); ++i) sounded |= std::abs(out[i]) > 0.1f;
    EXPECT_TRUE(sounded);
    // 50 ms after the gate closes the step and the filter have died away.
    const size_t quiet = static_cast<size_t>(0.26 * kRate) - 4800;
    for (size_t i = quiet; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "filter " << filter << " sample " << i;
  }
}

TEST(SpeakerSynth, SamplesDoNotDependOnHowTheyAreAskedFor) {
  auto run = [](size_t chunk) {
    SpeakerSynth synth(kRate, {.speaker_filter = true});
    synth.Change(5 * kMs, {true, 1193});
    synth.Change(33 * kMs, {true, 29830});
    synth.Change(34 * kMs, {true, 2});  // ultrasonic: stands at its mean
    synth.Change(40 * kMs, {false, 2});
    synth.Change(41 * kMs, {true, 59659});
    // Off long enough for the filter to come to rest, then a tone again.
    synth.Change(60 * kMs, {false, 59659});
    synth.Change(131 * kMs, {true, 1193});
    std::vector<int16_t> out(7200);
    for (size_t at = 0; at < out.size(); at += chunk) synth.Render(out.data() + at, std::min(chunk, out.size() - at));
    return out;
  };
  const std::vector<int16_t> whole = run(7200);
  EXPECT_EQ(run(1), whole);
  EXPECT_EQ(run(17), whole);
  EXPECT_EQ(run(1000), whole);
}

TEST(SpeakerSynth, MapsVirtualTimeToSamples) {
  SpeakerSynth synth(kRate, {});
  EXPECT_EQ(synth.SampleAt(0), 0u);
  EXPECT_EQ(synth.SampleAt(1000000000), 48000u);
  EXPECT_EQ(synth.SampleAt(20833), 0u);
  EXPECT_EQ(synth.SampleAt(20834), 1u);
  // Thirty hours in, still exact.
  EXPECT_EQ(synth.SampleAt(30ull * 3600 * 1000000000), 30ull * 3600 * 48000);
}

}  // namespace
}  // namespace host
