// Port decoding of the adapter: index/data pairs, the attribute flip-flop (reset by every
// read of Input Status 1), the DAC's auto-incrementing index.
#include "platform/vga/vga.h"

namespace platform::vga {

void Adapter::Reset() {
  seq = {};
  crtc = {};
  gc = {};
  attr = {};
  dac = {};
  cells_.fill(Cell{0});
  latch_ = 0;
  mask_ = {};
  chain4_ = false;
  display_off_ = false;
  text_mode = true;
  UpdateModes();
  // The cleared mask enables no plane, so CPU writes would store nothing; 0Fh enables all four.
  WriteSequencer(kMapMask, 0x0F);
  // Bit 3 stays clear, so addressing starts unchained; this write also recomputes the access
  // paths.
  WriteSequencer(kMemoryMode, 0x02);
}

void Adapter::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case kAttributeIndex:
      touched_ = true;  // the index carries the PAS bit
      // One port takes index and data in turn. The index keeps six bits, PAS included, so
      // selecting a register with bit 5 clear blanks the display.
      if (!attr.data_state) {
        attr.index = value & 0x3F;
      } else {
        attr.reg[attr.index & 0x1F] = value;
      }
      attr.data_state = !attr.data_state;
      break;
    case kSequencerIndex:
      seq.index = value;
      break;
    case kSequencerData:
      WriteSequencer(seq.index, value);
      break;
    case kDacReadIndex:
      dac.read_index = value;
      dac.read_component = 0;
      break;
    case kDacWriteIndex:
      dac.write_index = value;
      dac.component = 0;
      break;
    case kDacData: {
      touched_ = true;
      // Each component is merged into the stored entry at once, so a colour is partly new until
      // its third write.
      Rgb c = dac.entry[dac.write_index];
      const uint8_t v = value & 63;  // the DAC keeps six bits of each component
      if (dac.component == 0) c.r = v;
      if (dac.component == 1) c.g = v;
      if (dac.component == 2) c.b = v;
      dac.Set(dac.write_index, c);
      if (++dac.component == 3) {
        dac.component = 0;
        // The 8-bit index wraps from 255 to 0, so a full palette loads from one index write.
        ++dac.write_index;
      }
      break;
    }
    case kGraphicsIndex:
      gc.index = value;
      break;
    case kGraphicsData:
      WriteGraphics(gc.index, value);
      break;
    case kCrtcIndex:
      crtc.index = value;
      break;
    case kCrtcData:
      touched_ = true;
      // A new start address here moves the picture only once LatchStartAddress takes it.
      crtc.reg[crtc.index & 31] = value;
      break;
    default:
      break;
  }
}

uint8_t Adapter::InputStatus1(uint64_t now_ns) {
  // After this read the next 3C0h write is an index, whatever state the flip-flop was in.
  attr.data_state = false;
  uint8_t status = 0;
  if (now_ns >= retrace_begin_ns_ && now_ns < retrace_end_ns_) status |= kVerticalRetrace;
  // Bit 0: no pixel is being displayed (horizontal or vertical blanking).
  const uint64_t dot = (now_ns - frame_start_ns_) * kDotNsDenominator / kDotNsNumerator;
  if (dot / kDotsPerLine >= kDisplayedLines || dot % kDotsPerLine >= kDisplayedDots) {
    status |= kDisplayDisabled;
  }
  return status;
}

uint8_t Adapter::In(uint16_t port, uint64_t now_ns) {
  switch (port) {
    case kInputStatus1:
      return InputStatus1(now_ns);
    case kAttributeIndex:
      return attr.index;
    case kAttributeDataRead:
      return attr.reg[attr.index & 0x1F];
    case kSequencerIndex:
      return seq.index;
    case kSequencerData:
      return seq.reg[seq.index & 7];
    case kDacWriteIndex:
      return dac.write_index;
    case kDacData: {
      const Rgb c = dac.entry[dac.read_index];
      const uint8_t v = dac.read_component == 0 ? c.r : dac.read_component == 1 ? c.g : c.b;
      // Reading has its own index and component, so it does not disturb a palette load in
      // progress.
      if (++dac.read_component == 3) {
        dac.read_component = 0;
        ++dac.read_index;
      }
      return v;
    }
    case kGraphicsIndex:
      return gc.index;
    case kGraphicsData:
      return gc.reg[gc.index & 15];
    case kCrtcIndex:
      return crtc.index;
    case kCrtcData:
      return crtc.reg[crtc.index & 31];
    default:
      return 0xFF;  // nothing answers: the bus floats high
  }
}

}  // namespace platform::vga
