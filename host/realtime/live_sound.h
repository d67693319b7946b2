// The sound of a live front end and the clock that paces it, for the window and the terminal:
// the speaker's changes of the frames shown live go to the audio device; whenever the run is
// live again (its start, a seek's landing, the end of a pause, a continued process) the clock
// and the sound start over at that frame, the speaker as the run has left it; after the
// show's own end the last sound plays out (SpeakerDevice::Close).
//
// Invariant: without a device nothing is handed to the feed, which nothing would take from.
#pragma once

#include <cstdint>
#include <string>

#include "host/driver/driver.h"
#include "host/realtime/pacer.h"
#include "host/realtime/speaker_device.h"
#include "platform/speaker.h"

namespace host {

class LiveSound {
 public:
  explicit LiveSound(bool filter) : device_(pacer_, filter) {}

  // "" or the reason there is no sound.
  std::string Open(const QsDriver* driver) { return device_.Open(driver); }
  bool open() const { return device_.open(); }
  Pacer& pacer() { return pacer_; }

  // The run is live again at the frame of t_ns, with the speaker in state.
  void GoLive(uint64_t t_ns, platform::SpeakerState state) {
    pacer_.Restart();
    if (open()) device_.feed().Restart(t_ns, state);
  }
  void Change(uint64_t t_ns, platform::SpeakerState state) {
    if (open()) device_.feed().Change(t_ns, state);
  }
  // At each live frame, once paced.
  void Flush() {
    if (open()) device_.feed().Flush();
  }
  void SetMuted(bool muted) { device_.feed().SetMuted(muted); }
  // The show ended by itself at t_ns: the sound plays out on Close.
  void Ended(uint64_t t_ns) { device_.Ended(t_ns); }
  void Close() { device_.Close(); }

 private:
  Pacer pacer_;
  SpeakerDevice device_;
};

}  // namespace host
