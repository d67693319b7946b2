// The speaker played live: speaker changes from the emulated PC's thread, samples for an
// audio callback on another thread, on the pacer's mapping of virtual to wall time.
//
// Invariants:
// - The emulated side never waits: a change goes into a lock-free ring, and when the ring
//   is full (an audio thread that stopped taking) it waits in a list of the emulated side's
//   own until a later change or Flush finds room. Nothing is dropped.
// - Sample n of the synthesis stands at virtual time n / rate. The callback renders the
//   samples of the virtual time the wall clock stands at now, less a small margin that lets
//   the frame's changes arrive; the device's own buffer adds its length to the latency.
// - At another speed than the show's own (the pacer's), a restart brings the synthesis a
//   rate that makes as many samples of a wall-clock second as the device plays: the pitch
//   follows the speed. The margin and the tolerances are the wall clock's.
// - When the device's clock and the wall clock part (they always do, slowly), or the show
//   slows down behind a busy host, the synthesis is brought back into line: by silence
//   when it runs ahead, by skipping when it lags. It is brought back only while the speaker
//   is silent at the position and stays so for a while, unless it has gone far, so that
//   tones stay whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "host/realtime/pacer.h"
#include "host/realtime/spsc_queue.h"
#include "host/render/speaker_synth.h"
#include "host/run/sound_setting.h"
#include "platform/host.h"

namespace host {

class SpeakerFeed {
 public:
  static constexpr uint64_t kMarginNs = 8'000'000;
  static constexpr uint64_t kQuietToleranceNs = 15'000'000;
  static constexpr uint64_t kToleranceNs = 150'000'000;

  SpeakerFeed(const Pacer& pacer, int rate, const SoundSetting& sound)
      : pacer_(pacer), rate_(rate), synth_(rate, sound) {}

  // Emulated side.
  void Change(uint64_t t_ns, platform::SpeakerState state);
  // The run goes on from t_ns after a jump of its time (a seek, a pause): the synthesis
  // starts over there, with the speaker as it is.
  void Restart(uint64_t t_ns, platform::SpeakerState state);
  void Flush();
  // From the next restart on (emulated side).
  void SetSpeed(int quarters) { quarters_ = quarters; }

  // Audio side: the next count samples.
  void Fill(int16_t* out, size_t count);

  // Either side.
  void SetMuted(bool muted) { muted_.store(muted); }
  bool muted() const { return muted_.load(); }
  // The virtual time up to which samples have been handed to the device.
  uint64_t rendered_ns() const { return rendered_ns_.load(); }
  // Samples skipped and silent samples inserted to stay in line with the clock.
  uint64_t skipped() const { return skipped_.load(); }
  uint64_t inserted() const { return inserted_.load(); }

 private:
  struct Timed {
    uint64_t t_ns = 0;
    platform::SpeakerState state;
    bool restart = false;
    int rate = 0;  // of a restart: the synthesis's
  };

  const Pacer& pacer_;
  int rate_;                    // the device's
  int quarters_ = Pacer::kNormalQuarters;  // emulated side
  SpscQueue<Timed, 1024> ring_;
  std::vector<Timed> waiting_;  // emulated side only
  SpeakerSynth synth_;          // audio side only
  std::deque<Timed> ahead_;     // audio side: changes taken that lie after the position
  bool sounding_ = false;       // audio side: the speaker at the position
  std::vector<int16_t> scratch_;
  std::atomic<bool> muted_{false};
  std::atomic<uint64_t> rendered_ns_{0};
  std::atomic<uint64_t> skipped_{0};
  std::atomic<uint64_t> inserted_{0};
};

}  // namespace host
