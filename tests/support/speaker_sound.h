// Test support: the speaker's sound as SDL's disk audio driver writes it (16-bit mono
// samples at 48 kHz, as the live front ends open the device), checked against the tones
// of a trace.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct Tone {
  double t;  // virtual seconds since the start
  int hz;    // 0: off
};

// The trace's "tone" events, in order.
std::vector<Tone> TracedTones(const std::string& trace);

// Expects the samples to hold silence, then the tones (each starting high, its level
// flipping every half period within a few milliseconds of its time, and nowhere else until
// the next change), then silence again. The sound may start anywhere in the file.
void ExpectTonesInSound(const std::string& raw, const std::vector<Tone>& tones);

// Expects every sample to be 0 (a file that was never written holds none).
void ExpectSilence(const std::string& raw);

}  // namespace testing_support
