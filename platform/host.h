// The one interface between the emulated PC and the modern machine that runs it.
//
// The PC calls the host at the start of each frame's display (where the host paces, polls
// its input and presents), for speaker changes, for console lines, for the events that a
// trace records, and for the clock events it scheduled, at their exact times. The host feeds keystrokes into the PC's keyboard from those calls, and
// may end the run from them (Machine::End). Times are virtual nanoseconds since start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace platform {

// What the display shows at the start of a frame. Valid only during Host::OnFrame.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual bool Blank() const = 0;
  // 320 x 200 colour indices, and the 256 DAC colours as 0x00RRGGBB.
  virtual void Indexed(uint8_t* pixels, uint32_t* palette) const = 0;
  // Stays the same from one frame to the next only while nothing that the picture is made
  // of was touched (video memory, the DAC, the registers that move, shape or blank it), and
  // never repeats within a process: an equal number means the same picture as that frame's;
  // a different one may still show the same picture (a write of the value already there).
  virtual uint64_t Generation() const = 0;
  // True while the display shows the text screen; the 320 x 200 picture is then blank.
  virtual bool Text() const { return false; }
  // The text screen as 640 x 400 pixels, 0x00RRGGBB, with the cursor and blinking
  // characters as this frame shows them.
  virtual void TextXrgb(uint32_t* /*pixels*/) const {}
  // As Generation(), for TextXrgb: it changes also when the cursor or the blinking
  // characters turn on or off.
  virtual uint64_t TextGeneration() const { return Generation(); }
};

// What a trace records. Which fields carry meaning depends on the kind.
struct Event {
  enum class Kind {
    kStage,    // a: step
    kPicture,  // text: file, a: x, b: y
    kPalette,  // a: first, b: count
    kView,     // a: x, b: y, c: start, d: panning
    kOpen,     // a: slot, text: name
    kClose,    // a: slot, text: name
    kKey,      // a: code
    kCounter,  // text (UTF-8)
    kMessage,  // text (UTF-8)
    kTone,     // a: hz, 0 for off
    kConsole,  // text
    kExit,     // a: status
  };
  Kind kind = Kind::kStage;
  uint64_t t_ns = 0;
  int32_t a = 0, b = 0, c = 0, d = 0;
  std::string text;
};

// What the clock delivers at a virtual time of the host's choosing (Machine::Schedule): a
// keystroke or Ctrl+Break, as the keyboard interrupt puts it into the BIOS buffer at that
// moment, or nothing but a call of the host (a time limit, say). The tag is the host's own.
struct ClockEvent {
  enum class Kind : uint8_t { kKey, kBreak, kHost };
  Kind kind = Kind::kKey;
  Keystroke stroke;
  uint32_t tag = 0;
};

// The speaker as the PIT and port 61h drive it: sounding at 1193182 / divisor Hz, or not.
struct SpeakerState {
  bool on = false;
  uint32_t divisor = 0;  // 1 to 65536
  bool operator==(const SpeakerState&) const = default;
};

class Host {
 public:
  virtual ~Host() = default;
  // Asked at each frame; when false, nothing is composed and OnFrame gets no source.
  virtual bool WantsFrames() const { return false; }
  virtual void OnFrame(uint64_t t_ns, const FrameSource* frame) = 0;
  virtual void OnSpeaker(uint64_t /*t_ns*/, SpeakerState /*state*/) {}
  // Returns false when the line could not be written.
  virtual bool OnConsoleLine(uint64_t t_ns, std::string_view line) = 0;
  virtual void OnEvent(const Event& /*event*/) {}
  // A scheduled clock event at its time t_ns (the machine's Now() during the call), after a
  // key has reached the keyboard. The host may schedule more, or end the run, from here.
  virtual void OnClockEvent(uint64_t /*t_ns*/, const ClockEvent& /*event*/) {}
};

}  // namespace platform
