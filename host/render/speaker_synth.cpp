#include "host/render/speaker_synth.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/speaker.h"

namespace host {

namespace {

constexpr int kPhases = 512;                  // table points per sample
constexpr double kCutoff = 0.453;             // cycles per sample: 21.7 kHz at 48 kHz
constexpr double kKaiserBeta = 7.0;           // about 70 dB in the stop band
constexpr double kHighPassHz = 100.0;
constexpr double kLowPassHz = 6000.0;
constexpr double kQuiet = 1e-7;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// The band-limited step from -kLookahead to +kLookahead samples around the edge, kPhases
// points a sample: a Kaiser-windowed sinc, integrated and normalised. It is continuous, so
// it interpolates well; the ideal step is taken off where the edge is placed.
const std::vector<double>& Step() {
  static const std::vector<double> table = [] {
    constexpr int w = SpeakerSynth::kLookahead;
    const int n = 2 * w * kPhases + 1;
    std::vector<double> impulse(n);
    for (int i = 0; i < n; ++i) {
      const double x = static_cast<double>(i - w * kPhases) / kPhases;
      const double arg = 2 * kCutoff * x;
      const double sinc = x == 0 ? 1.0 : std::sin(M_PI * arg) / (M_PI * arg);
      const double r = x / w;
      const double window = BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) /
                            BesselI0(kKaiserBeta);
      impulse[i] = sinc * window;
    }
    std::vector<double> step(n);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      sum += (i == 0 ? impulse[0] : 0.5 * (impulse[i - 1] + impulse[i]));
      step[i] = sum;
    }
    for (double& v : step) v /= sum;
    step.front() = 0;
    step.back() = 1;
    return step;
  }();
  return table;
}

double StepAt(double x) {
  const std::vector<double>& table = Step();
  const double pos = (x + SpeakerSynth::kLookahead) * kPhases;
  if (pos <= 0) return 0;
  if (pos >= static_cast<double>(table.size() - 1)) return 1;
  const size_t i = static_cast<size_t>(pos);
  const double f = pos - static_cast<double>(i);
  return table[i] + f * (table[i + 1] - table[i]);
}

}  // namespace

SpeakerSynth::SpeakerSynth(int sample_rate, const SoundSetting& sound)
    : rate_(sample_rate), sound_(sound) {
  Step();
  SetCoefficients();
}

void SpeakerSynth::SetCoefficients() {
  const double dt = 1.0 / rate_;
  const double rc = 1.0 / (2 * M_PI * kHighPassHz);
  hp_a_ = rc / (rc + dt);
  // Butterworth low-pass by the bilinear transform.
  // Below the Nyquist frequency at the low rates of a run played fast (12 kHz at 4x), where
  // the filter at 6 kHz would stand on it.
  const double w0 = 2 * M_PI * std::min(kLowPassHz, 0.45 * rate_) / rate_;
  const double alpha = std::sin(w0) / (2 * M_SQRT1_2);
  const double cosw = std::cos(w0);
  const double a0 = 1 + alpha;
  lp_b0_ = (1 - cosw) / 2 / a0;
  lp_b1_ = (1 - cosw) / a0;
  lp_b2_ = lp_b0_;
  lp_a1_ = -2 * cosw / a0;
  lp_a2_ = (1 - alpha) / a0;
}

uint64_t SpeakerSynth::SampleAt(uint64_t t_ns) const {
  const unsigned __int128 scaled = static_cast<unsigned __int128>(t_ns) * static_cast<unsigned>(rate_);
  return static_cast<uint64_t>(scaled / 1000000000u);
}

void SpeakerSynth::Restart(uint64_t t_ns, platform::SpeakerState state, int sample_rate) {
  if (sample_rate != rate_) {
    rate_ = sample_rate;
    SetCoefficients();
  }
  Restart(t_ns, state);
}

void SpeakerSynth::Restart(uint64_t t_ns, platform::SpeakerState state) {
  pending_.clear();
  on_ = false;
  high_ = true;
  half_period_ = next_half_period_ = next_edge_ = 0;
  base_ = 0;
  residual_.fill(0);
  base_delta_.fill(0);
  busy_until_ = 0;
  hp_x_ = hp_y_ = 0;
  lp_x1_ = lp_x2_ = lp_y1_ = lp_y2_ = 0;
  position_ = SampleAt(t_ns);
  processed_ = static_cast<double>(position_);
  Change(t_ns, state);
}

void SpeakerSynth::Change(uint64_t t_ns, platform::SpeakerState state) {
  const double at = static_cast<double>(t_ns) * rate_ / 1e9;
  pending_.push_back({at, state});
}

void SpeakerSynth::AddStep(double at, double delta) {
  if (delta == 0) return;
  // The plain level changes at the first sample at or after the edge; the residual is the
  // band-limited step less that, so the two agree even for an edge a hair off a sample.
  const int64_t edge = static_cast<int64_t>(std::ceil(at));
  const int64_t first = static_cast<int64_t>(std::ceil(at - kLookahead));
  const int64_t last = static_cast<int64_t>(std::floor(at + kLookahead));
  const int64_t from = std::max<int64_t>(first, static_cast<int64_t>(position_));
  for (int64_t n = from; n <= last; ++n) {
    const double ideal = n >= edge ? 1.0 : 0.0;
    residual_[static_cast<size_t>(n) % kRing] += delta * (StepAt(static_cast<double>(n) - at) - ideal);
  }
  if (edge < static_cast<int64_t>(position_)) {
    base_ += delta;
  } else {
    base_delta_[static_cast<size_t>(edge) % kRing] += delta;
  }
  busy_until_ = std::max<uint64_t>(busy_until_, static_cast<uint64_t>(std::max<int64_t>(last, edge)) + 1);
}

void SpeakerSynth::Apply(const Pending& change) {
  const double before = Level();
  const double at = change.at;
  const double hz = static_cast<double>(platform::kPitHz) / std::max<uint32_t>(change.state.divisor, 1);
  // Above half the sample rate nothing of the wave can be heard: it stands at its mean.
  const double half = hz * 2 < rate_ ? rate_ / (2 * hz) : 0;
  if (!change.state.on) {
    on_ = false;
  } else if (!on_ || half_period_ == 0) {
    on_ = true;
    high_ = true;
    half_period_ = next_half_period_ = half;
    next_edge_ = at + half;
  } else {
    next_half_period_ = half;
  }
  AddStep(at, Level() - before);
}

void SpeakerSynth::Advance(double limit) {
  for (;;) {
    const bool edge_due = Level() != 0 && next_edge_ < limit;
    const bool change_due = !pending_.empty() && pending_.front().at < limit;
    if (!edge_due && !change_due) break;
    if (change_due && (!edge_due || pending_.front().at <= next_edge_)) {
      Pending change = pending_.front();
      pending_.pop_front();
      // A change that comes too late sounds at the first moment not yet taken.
      change.at = std::max(change.at, processed_);
      Apply(change);
      processed_ = change.at;
    } else {
      const double before = Level();
      const double at = next_edge_;
      high_ = !high_;
      half_period_ = next_half_period_;
      next_edge_ += half_period_;
      AddStep(at, Level() - before);
      processed_ = at;
    }
  }
  processed_ = std::max(processed_, limit);
}

double SpeakerSynth::Next() {
  const size_t slot = position_ % kRing;
  base_ += base_delta_[slot];
  double raw = base_ + residual_[slot];
  base_delta_[slot] = 0;
  residual_[slot] = 0;
  const bool silent = Level() == 0 && position_ >= busy_until_;
  if (silent) base_ = raw = 0;
  ++position_;
  if (!sound_.speaker_filter) return raw;
  const double hp = hp_a_ * (hp_y_ + raw - hp_x_);
  hp_x_ = raw;
  hp_y_ = hp;
  const double lp = lp_b0_ * hp + lp_b1_ * lp_x1_ + lp_b2_ * lp_x2_ - lp_a1_ * lp_y1_ - lp_a2_ * lp_y2_;
  lp_x2_ = lp_x1_;
  lp_x1_ = hp;
  lp_y2_ = lp_y1_;
  lp_y1_ = lp;
  if (silent && std::abs(hp) < kQuiet && std::abs(lp) < kQuiet && std::abs(lp_y2_) < kQuiet &&
      std::abs(lp_x2_) < kQuiet) {
    hp_x_ = hp_y_ = lp_x1_ = lp_x2_ = lp_y1_ = lp_y2_ = 0;
    return 0;
  }
  return lp;
}

size_t SpeakerSynth::SettledSamples(size_t count) const {
  const bool settled = Level() == 0 && position_ >= busy_until_ && base_ == 0 && hp_x_ == 0 && hp_y_ == 0 &&
                       lp_x1_ == 0 && lp_x2_ == 0 && lp_y1_ == 0 && lp_y2_ == 0;
  if (!settled) return 0;
  if (pending_.empty()) return count;
  // The next change's step begins kLookahead samples before it.
  const double room = pending_.front().at - kLookahead - static_cast<double>(position_);
  return room <= 0 ? 0 : std::min(count, static_cast<size_t>(room));
}

void SpeakerSynth::Render(float* out, size_t count) {
  constexpr size_t kChunk = 16;
  while (count > 0) {
    // Silence with nothing under way: exact zeros, without going sample by sample.
    if (const size_t quiet = SettledSamples(count); quiet > 0) {
      std::fill_n(out, quiet, 0.0f);
      position_ += quiet;
      processed_ = std::max(processed_, static_cast<double>(position_) + kLookahead);
      out += quiet;
      count -= quiet;
      continue;
    }
    const size_t n = std::min(count, kChunk);
    Advance(static_cast<double>(position_ + n) + kLookahead);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(std::clamp(Next(), -1.0, 1.0));
    out += n;
    count -= n;
  }
}

void SpeakerSynth::Render(int16_t* out, size_t count) {
  float buffer[256];
  while (count > 0) {
    const size_t n = std::min(count, std::size(buffer));
    Render(buffer, n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::lrint(buffer[i] * 32767.0f));
    out += n;
    count -= n;
  }
}

}  // namespace host
