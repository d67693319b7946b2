/*
 * Renders samples up to a given sample number and passes them to the sink, with the synthesis's
 * position as the record of what has been made. Until SetRate creates synth_, Change updates on_
 * alone.
 */
#include "host/realtime/speaker_blocks.h"

#include <algorithm>
#include <cmath>

namespace host {

void SpeakerBlocks::SetRate(int rate, uint64_t now_ns, platform::SpeakerState state) {
  if (rate <= 0 || synth_) return;
  rate_ = rate;
  synth_.emplace(rate, sound_);
  if (now_ns == 0) return;
  on_ = state.on;
  synth_->Change(now_ns, state);
  // Rendering everything before now_ns and leaving it unsent brings the position up to the
  // present.
  samples_.resize(synth_->SampleAt(now_ns));
  synth_->Render(samples_.data(), samples_.size());
}

void SpeakerBlocks::Restart(uint64_t t_ns, platform::SpeakerState state) {
  on_ = state.on;
  // At another speed the player's samples are fewer or more of each virtual second.
  if (synth_) synth_->Restart(t_ns, state, rate_ * 4 / quarters_);
  sink_.Drop();
}

void SpeakerBlocks::Change(uint64_t t_ns, platform::SpeakerState state) {
  on_ = state.on;
  if (synth_) synth_->Change(t_ns, state);
}

void SpeakerBlocks::Flush(uint64_t t_ns) {
  if (!synth_) return;
  const uint64_t due = synth_->SampleAt(t_ns);
  // The numbers are unsigned, so a due sample within the look-ahead of the start is clamped to 0.
  RenderUntil(due > SpeakerSynth::kLookahead ? due - SpeakerSynth::kLookahead : 0);
}

void SpeakerBlocks::SetMuted(bool muted) {
  if (muted && !muted_) {
    sink_.Drop();
    sink_.Silent();
    // This matches the Silent just sent: if the speaker is still silent after unmuting, nothing is
    // handed over.
    silent_ = true;
  }
  muted_ = muted;
}

void SpeakerBlocks::RenderUntil(uint64_t until) {
  if (!synth_ || until <= synth_->position()) return;
  samples_.resize(until - synth_->position());
  synth_->Render(samples_.data(), samples_.size());
  // The samples were rendered before this return, so the position keeps moving while muted.
  if (muted_) return;
  const bool silent =
      !on_ && std::all_of(samples_.begin(), samples_.end(), [](float v) { return std::fabs(v) < 1e-6f; });
  // The first silent block still goes out, followed by Silent; the ones after it stop here.
  if (silent && silent_) return;
  sink_.Samples(samples_.data(), samples_.size());
  silent_ = silent;
  if (silent) sink_.Silent();
}

}  // namespace host
