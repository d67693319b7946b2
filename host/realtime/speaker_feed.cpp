/*
 * Carries speaker changes through a ring to the audio callback and keeps the synthesis near the
 * pacer's clock. Change and Restart queue behind entries still waiting, and Flush moves them on in
 * order. Fill empties the ring, measures how far the position is from its target, corrects a large
 * gap with silence or skipping, then renders what is left of the buffer.
 */
#include "host/realtime/speaker_feed.h"

#include <algorithm>
#include <cstring>

namespace host {

void SpeakerFeed::Change(uint64_t t_ns, platform::SpeakerState state) {
  waiting_.push_back({t_ns, state});
  Flush();
}

void SpeakerFeed::Restart(uint64_t t_ns, platform::SpeakerState state) {
  // At 8 quarters a 48000 Hz device gets a synthesis of 24000 samples per virtual second.
  waiting_.push_back({t_ns, state, true, rate_ * Pacer::kNormalQuarters / quarters_});
  Flush();
}

void SpeakerFeed::Flush() {
  size_t sent = 0;
  while (sent < waiting_.size() && ring_.TryPush(waiting_[sent])) ++sent;
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void SpeakerFeed::Fill(int16_t* out, size_t count) {
  Timed c;
  while (ring_.TryPop(&c)) {
    if (c.restart) {
      // Nothing from before the jump sounds after it.
      synth_.Restart(c.t_ns, c.state, c.rate);
      ahead_.clear();
      sounding_ = c.state.on;
      continue;
    }
    synth_.Change(c.t_ns, c.state);
    ahead_.push_back(c);
  }
  const uint64_t rate_u = static_cast<uint64_t>(synth_.sample_rate());
  const uint64_t position_ns = synth_.position() * 1'000'000'000u / rate_u;
  while (!ahead_.empty() && ahead_.front().t_ns <= position_ns) {
    sounding_ = ahead_.front().state.on;
    ahead_.pop_front();
  }
  // Quiet needs the speaker off at the position and no change queued for the next 150 ms of
  // virtual time.
  const bool quiet = !sounding_ && (ahead_.empty() || ahead_.front().t_ns > position_ns + kToleranceNs);
  if (!pacer_.started()) {
    // The ring has been emptied by now, so changes do not pile up in it while the pacer is
    // stopped.
    std::memset(out, 0, count * sizeof *out);
    return;
  }
  const uint64_t now = pacer_.VirtualNow();
  // In virtual time the margin grows with the speed: at 8 quarters, 8 ms becomes 16 ms.
  const uint64_t margin = kMarginNs * static_cast<uint64_t>(pacer_.speed_quarters()) / Pacer::kNormalQuarters;
  const int64_t target = static_cast<int64_t>(synth_.SampleAt(now > margin ? now - margin : 0));
  const int64_t ahead = static_cast<int64_t>(synth_.position()) - target;
  const int64_t rate = synth_.sample_rate();
  // The synthesis's samples are the device's: so many of them make the wall clock's time.
  const int64_t tolerance =
      static_cast<int64_t>((quiet ? kQuietToleranceNs : kToleranceNs) * static_cast<uint64_t>(rate_) / 1'000'000'000);
  size_t done = 0;
  // At 48000 Hz the tolerance is 720 samples when quiet and 7200 otherwise. The synthesis stands
  // still during the silence, so the clock catches up; a lead longer than the buffer fills all of
  // it and leaves the remainder to later calls.
  if (ahead > tolerance) {
    done = std::min(count, static_cast<size_t>(ahead));
    std::memset(out, 0, done * sizeof *out);
    inserted_ += done;
  } else if (-ahead > tolerance) {
    uint64_t skip = static_cast<uint64_t>(-ahead);
    skipped_ += skip;
    scratch_.resize(4096);
    while (skip > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(skip, scratch_.size()));
      // Skipped samples are rendered and thrown away, which moves the position forward.
      synth_.Render(scratch_.data(), n);
      skip -= n;
    }
  }
  synth_.Render(out + done, count - done);
  rendered_ns_.store(synth_.position() * 1'000'000'000u / static_cast<uint64_t>(rate));
  // The buffer is wiped after rendering, so the synthesis keeps its time while muted.
  if (muted_.load(std::memory_order_relaxed)) std::memset(out, 0, count * sizeof *out);
}

}  // namespace host
