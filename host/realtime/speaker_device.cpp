/*
 * Has the driver open an audio stream whose callback pulls samples from the feed, and closes it
 * once the feed has rendered past the end set by Ended, if there is one.
 */
#include "host/realtime/speaker_device.h"

namespace host {

std::string SpeakerDevice::Open(const QsDriver* driver) {
  // Starts empty, so that a failure for which the driver writes no reason still gets the general
  // message.
  char error[256] = "";
  audio_ = driver->audio_open(kRate, kBufferSamples, Fill, this, error, sizeof error);
  if (audio_ == nullptr) return error[0] != '\0' ? error : "the audio device cannot be opened";
  driver_ = driver;
  return "";
}

void SpeakerDevice::Fill(void* user, int16_t* samples, int count) {
  static_cast<SpeakerDevice*>(user)->feed_.Fill(samples, static_cast<size_t>(count));
}

void SpeakerDevice::Ended(uint64_t t_ns) {
  // The feed's margin and the device's own buffers lie between a change and its sound.
  end_ns_ = t_ns + SpeakerFeed::kMarginNs + 30'000'000;
}

void SpeakerDevice::Close() {
  if (audio_ == nullptr) return;
  if (end_ns_) {
    WallClock& clock = WallClock::System();
    // The end is in virtual time, but the limit of 300 ms is in wall time, so a feed that stands
    // still cannot hold up the closing.
    const uint64_t give_up = clock.NowNs() + 300'000'000;
    while (feed_.rendered_ns() < *end_ns_ && clock.NowNs() < give_up) clock.SleepUntilNs(clock.NowNs() + 5'000'000);
  }
  driver_->audio_close(audio_);
  audio_ = nullptr;
}

}  // namespace host
