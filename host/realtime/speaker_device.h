// The speaker played live on the audio device of the window module (SDL audio, which also
// opens without a window): the speaker output of the window and the terminal (LiveSound).
//
// Invariants:
// - Without an open device nothing is handed to the feed, which nothing would take from;
//   the front end makes its calls the same way whether or not one opened.
// - After the show's own end (Ended), closing lets the last sound play out, waiting at most
//   a moment for a device that takes no samples; after Ctrl+Break or a stop it closes at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/driver/driver.h"
#include "host/realtime/pacer.h"
#include "host/realtime/speaker_feed.h"
#include "host/realtime/speaker_output.h"
#include "host/run/sound_setting.h"

namespace host {

class SpeakerDevice final : public SpeakerOutput {
 public:
  static constexpr int kRate = 48000;
  // 15 ms: the audio thread wakes 67 times a second. A whole number of milliseconds, which
  // the drivers that pace themselves with SDL_Delay (dummy, disk) keep without drifting.
  // A callback renders from the feed's margin behind the clock to 7 ms ahead of it, about
  // as far as the show has run ahead within its frame.
  static constexpr int kBufferSamples = 720;

  SpeakerDevice(const Pacer& pacer, const SoundSetting& sound) : feed_(pacer, kRate, sound) {}
  ~SpeakerDevice() override { Close(); }
  SpeakerDevice(const SpeakerDevice&) = delete;
  SpeakerDevice& operator=(const SpeakerDevice&) = delete;

  // Opens the default output through driver: "" or the reason there is no sound.
  std::string Open(const QsDriver* driver);
  bool open() const { return audio_ != nullptr; }

  void Restart(uint64_t t_ns, platform::SpeakerState state) override {
    if (open()) feed_.Restart(t_ns, state);
  }
  void Change(uint64_t t_ns, platform::SpeakerState state) override {
    if (open()) feed_.Change(t_ns, state);
  }
  // The audio thread renders by the pacer's clock: the changes that waited for room go.
  void Flush(uint64_t /*t_ns*/) override {
    if (open()) feed_.Flush();
  }
  void SetMuted(bool muted) override { feed_.SetMuted(muted); }
  void SetSpeed(int quarters) override { feed_.SetSpeed(quarters); }
  void Ended(uint64_t t_ns) override;
  void Close() override;

 private:
  static void Fill(void* user, int16_t* samples, int count);

  SpeakerFeed feed_;
  const QsDriver* driver_ = nullptr;
  QsAudio* audio_ = nullptr;
  std::optional<uint64_t> end_ns_;  // the last sample to play before closing
};

}  // namespace host
