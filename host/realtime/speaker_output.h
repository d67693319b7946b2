// Where a live front end's speaker sounds: the audio device (SpeakerDevice) or the page's
// audio worklet (SpeakerBlocks). LiveSound drives it; every call comes from the emulated
// PC's thread, at the frame calls of frames shown live.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace host {

class SpeakerOutput {
 public:
  virtual ~SpeakerOutput() = default;
  // The run goes on from t_ns after a jump of its time, with the speaker in state: nothing
  // from before the jump sounds after it.
  virtual void Restart(uint64_t t_ns, platform::SpeakerState state) = 0;
  // The speaker as it is from t_ns on (times never decrease between restarts).
  virtual void Change(uint64_t t_ns, platform::SpeakerState state) = 0;
  // The frame of t_ns is paced: what the run has made up to there goes on to be played.
  virtual void Flush(uint64_t t_ns) = 0;
  // The run plays at quarters / 4 of its own speed from the next restart on: the sound
  // follows as a tape's does, its pitch with it (the synthesis makes 4 / quarters times
  // fewer samples of each virtual second).
  virtual void SetSpeed(int quarters) = 0;
  // Muted, nothing sounds; the run's time goes on all the same.
  virtual void SetMuted(bool muted) = 0;
  // The show ended by itself at t_ns: its last sound is to play out.
  virtual void Ended(uint64_t t_ns) = 0;
  // No more sound: after Ended, once the last sound has played (or a moment has passed).
  virtual void Close() = 0;
};

}  // namespace host
