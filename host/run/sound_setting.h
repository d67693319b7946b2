// How the speaker sounds, wherever a run makes sound: one setting of the run, held once in
// the options and read by every sound sink, live and recorded alike (the window's and the
// terminal's audio device, the page's audio worklet, the WAV and a video's sound track),
// each through the speaker's synthesis (host/render/speaker_synth.h), which takes it with no
// default. A sound setting is added here, as a member, and read by every sink.
#pragma once

namespace host {

struct SoundSetting {
  // The speaker as a small PC speaker sounds (no bass below about 100 Hz, little above
  // 6 kHz), else the raw square wave.
  bool speaker_filter = true;
};

}  // namespace host
