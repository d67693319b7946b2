// The PC speaker as sound, for every host and recorder.
//
// The speaker is a square wave at 1193182 / divisor Hz while the PIT gate and the speaker
// data bit of port 61h are both set, and silent otherwise. Its edges fall at exact virtual
// times, between samples; each is drawn as a band-limited step (an integrated windowed sinc),
// so that no harmonic above half the sample rate folds back as an alias. A small-speaker
// filter (no bass below about 100 Hz, little above 6 kHz) is on unless the run's sound
// setting switches it off.
//
// Invariants:
// - Deterministic: the same changes give the same samples, bit for bit, on every host.
// - Sample n stands at virtual time n / rate seconds.
// - The wave keeps its phase across a divisor change: the half period under way ends as the
//   PIT ends it, with the old count, and the new count takes over from that edge. When the
//   gate opens the counter starts over, output high.
// - A change must be given before samples within kLookahead samples of its time are
//   rendered; a change given later than that sounds at the first moment not yet rendered.
// - While the speaker is off and the last step has died away, the output is exactly 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "host/run/sound_setting.h"
#include "platform/host.h"

namespace host {

class SpeakerSynth {
 public:
  // Half the band-limited step's length, in samples.
  static constexpr int kLookahead = 24;

  // sound: the run's; every sink gives it, so none plays a sound of its own choosing.
  SpeakerSynth(int sample_rate, const SoundSetting& sound);

  // The speaker as it is from virtual time t_ns on. Times never decrease.
  void Change(uint64_t t_ns, platform::SpeakerState state);

  // Starts over at virtual time t_ns with the speaker as given, as after a seek: what was
  // pending or still sounding is dropped, and the next sample rendered stands at t_ns.
  void Restart(uint64_t t_ns, platform::SpeakerState state);
  // The same at another sample rate (a run played at another speed), without allocating, so
  // that an audio thread may call it.
  void Restart(uint64_t t_ns, platform::SpeakerState state, int sample_rate);

  // The next count samples, mono, in [-1, 1].
  void Render(float* out, size_t count);
  void Render(int16_t* out, size_t count);

  uint64_t position() const { return position_; }
  int sample_rate() const { return rate_; }
  // The sample that stands at virtual time t_ns (rounded down).
  uint64_t SampleAt(uint64_t t_ns) const;

 private:
  struct Pending {
    double at = 0;  // in samples
    platform::SpeakerState state;
  };
  static constexpr size_t kRing = 128;

  // Takes every change and wave edge before sample time `limit` into the rings.
  void Advance(double limit);
  void Apply(const Pending& change);
  void AddStep(double at, double delta);
  double Level() const { return on_ && half_period_ > 0 ? (high_ ? kAmplitude : -kAmplitude) : 0.0; }
  double Next();
  // How many of the next count samples are certainly 0 and change nothing but the position:
  // the speaker off, every step died away, the filter at rest, no change close enough.
  size_t SettledSamples(size_t count) const;

  static constexpr double kAmplitude = 0.35;
  // The filters' coefficients for rate_.
  void SetCoefficients();

  int rate_;
  SoundSetting sound_;
  uint64_t position_ = 0;         // the next sample to render
  double processed_ = 0;          // events before this sample time are in the rings
  std::deque<Pending> pending_;

  // The wave.
  bool on_ = false;
  bool high_ = true;
  double half_period_ = 0;        // samples; 0 while no edges are drawn
  double next_half_period_ = 0;   // takes over at the next edge
  double next_edge_ = 0;          // sample time

  // The band-limited signal: a plain level plus the steps' residuals around their edges.
  double base_ = 0;
  std::array<double, kRing> residual_{};
  std::array<double, kRing> base_delta_{};
  uint64_t busy_until_ = 0;       // the rings hold nothing at or after this sample

  // The small-speaker filter: one-pole high-pass, then a two-pole low-pass.
  double hp_a_ = 0, hp_x_ = 0, hp_y_ = 0;
  double lp_b0_ = 0, lp_b1_ = 0, lp_b2_ = 0, lp_a1_ = 0, lp_a2_ = 0;
  double lp_x1_ = 0, lp_x2_ = 0, lp_y1_ = 0, lp_y2_ = 0;
};

}  // namespace host
