// The sound of a live front end and the clock that paces it: the speaker's changes of the
// frames shown live go to a speaker output (the audio device of the window module for the
// window and the terminal, the page's audio worklet for the page); whenever the run is live
// again (its start, a seek's landing, the end of a pause, a continued process) the clock and
// the sound start over at that frame, the speaker as the run has left it; after the show's
// own end the last sound plays out (Ended, then Close).
//
// At each live frame, once it is paced, Flush(t_ns) hands on what the frame made: the device
// renders on its own thread by the clock, the page's output renders up to the frame's time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/driver/driver.h"
#include "host/realtime/pacer.h"
#include "host/realtime/speaker_device.h"
#include "host/realtime/speaker_output.h"
#include "host/run/sound_setting.h"
#include "platform/speaker.h"

namespace host {

class LiveSound {
 public:
  // On the window module's audio device (Open), paced by the process's clock, sounding as
  // the run's setting says.
  explicit LiveSound(const SoundSetting& sound) : device_(std::in_place, pacer_, sound), output_(*device_) {}
  // On an output of the front end's own, paced by its clock.
  LiveSound(WallClock& clock, SpeakerOutput& output) : pacer_(clock), output_(output) {}
  LiveSound(const LiveSound&) = delete;
  LiveSound& operator=(const LiveSound&) = delete;

  // Opens the audio device: "" or the reason there is no sound.
  std::string Open(const QsDriver* driver) {
    return device_ ? device_->Open(driver) : "the sound plays on an output of the front end's own";
  }
  Pacer& pacer() { return pacer_; }

  // The run is live again at the frame of t_ns, with the speaker in state.
  void GoLive(uint64_t t_ns, platform::SpeakerState state) {
    pacer_.Restart();
    output_.Restart(t_ns, state);
  }
  void Change(uint64_t t_ns, platform::SpeakerState state) { output_.Change(t_ns, state); }
  // At each live frame, once paced.
  void Flush(uint64_t t_ns) { output_.Flush(t_ns); }
  void SetMuted(bool muted) { output_.SetMuted(muted); }
  // Quarters of the show's own speed for the clock and the sound, from the next GoLive on.
  void SetSpeed(int quarters) {
    pacer_.SetSpeed(quarters);
    output_.SetSpeed(quarters);
  }
  // The show ended by itself at t_ns: the sound plays out on Close.
  void Ended(uint64_t t_ns) { output_.Ended(t_ns); }
  void Close() { output_.Close(); }

 private:
  Pacer pacer_;
  std::optional<SpeakerDevice> device_;
  SpeakerOutput& output_;
};

}  // namespace host
