// The BIOS keyboard buffer and the run time's reading of it.
//
// Invariants: the buffer is a ring of 16 words of which 15 can hold keystrokes, so the
// 16th keystroke waiting is dropped. A keystroke is a character code and a scan code; a
// key without a character (cursor and function keys) has character code 0, and the read
// gives 0 first and its scan code at the next read. Ctrl+Break puts an empty word into
// the buffer and raises the break flag, which the next read acts on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace platform {

struct Keystroke {
  uint8_t code = 0;  // character, code page 437; 0 for an extended key
  uint8_t scan = 0;
  bool operator==(const Keystroke&) const = default;
};

class Keyboard {
 public:
  static constexpr int kCapacity = 15;

  // False when the buffer was full and the keystroke was dropped.
  bool Push(Keystroke k);
  void PushBreak();
  // The key-waiting test: a character can be read without waiting.
  bool Waiting() const { return pending_scan_.has_value() || count_ > 0 || break_flag_; }
  bool BreakRaised() const { return break_flag_; }
  // The next character; call only when Waiting() and the break flag is not raised.
  uint8_t Take();
  // The break: the buffer emptied, the flag cleared.
  void Flush();
  int Count() const { return count_; }
  // The keystroke that Take reads from next, while Count() > 0.
  Keystroke Front() const { return ring_[head_]; }

 private:
  std::array<Keystroke, kCapacity> ring_{};
  int head_ = 0;
  int count_ = 0;
  std::optional<uint8_t> pending_scan_;
  bool break_flag_ = false;
};

}  // namespace platform
