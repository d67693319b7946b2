// PIT channel 2 and the speaker gate of port 61h.
//
// The speaker sounds at 1193182 / divisor Hz while port 61h has both bit 0 (the channel's
// gate) and bit 1 (speaker data) set. The divisor is loaded low byte then high byte after
// a control word for channel 2 on port 43h; 0 stands for 65536.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace platform {

constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kSystemControlB = 0x61;
constexpr uint32_t kPitHz = 1193182;

class Speaker {
 public:
  void Out(uint16_t port, uint8_t value);
  uint8_t In(uint16_t port) const;
  SpeakerState State() const;

 private:
  uint8_t port61_ = 0;
  uint16_t divisor_ = 0;
  bool low_byte_next_ = true;
  uint8_t low_byte_ = 0;
};

}  // namespace platform
