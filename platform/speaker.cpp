/*
 * Stores the port writes that program the speaker; State derives from them whether it sounds and
 * with what divisor.
 */
#include "platform/speaker.h"

namespace platform {

void Speaker::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case kPitControl:
      // Channel 2 (bits 7-6 = 10) with access low byte then high byte restarts the load.
      if ((value & 0xC0) == 0x80) low_byte_next_ = true;
      break;
    case kPitChannel2:
      if (low_byte_next_) {
        low_byte_ = value;
      } else {
        // The divisor changes only when its high byte arrives: A9h then 04h gives 04A9h, with the
        // old value in force between them.
        divisor_ = static_cast<uint16_t>(value << 8 | low_byte_);
      }
      low_byte_next_ = !low_byte_next_;
      break;
    case kSystemControlB:
      port61_ = value;
      break;
    default:
      break;
  }
}

uint8_t Speaker::In(uint16_t port) const {
  if (port == kSystemControlB) return port61_;
  return 0xFF;
}

SpeakerState Speaker::State() const {
  const bool on = (port61_ & 3) == 3;
  return {on, on ? (divisor_ == 0 ? 65536u : divisor_) : 0u};
}

}  // namespace platform
