// The keys of a run at the virtual times they reached the keyboard: what a run made again
// from its start feeds once more, so that it passes through the same frames.
//
// Invariants: keys are kept in the order they reached the keyboard, their times never
// decrease, and keys at one time keep their order (a burst stays a burst). Keys before the
// cursor have reached the keyboard in the current run; a key added at the cursor drops the
// keys that lay ahead of it, since the run goes on from there differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/keyboard.h"

namespace host {

struct TimedKey {
  uint64_t t_ns = 0;
  bool is_break = false;
  platform::Keystroke stroke;
  bool operator==(const TimedKey&) const = default;
};

class KeyTimeline {
 public:
  // The run starts again: every key is due again at its time.
  void Rewind() { next_ = 0; }
  // The keys the current run has not had yet, in order.
  std::vector<TimedKey> Ahead() const { return {keys_.begin() + static_cast<ptrdiff_t>(next_), keys_.end()}; }
  // The first key ahead reached the keyboard.
  void Advance() {
    if (next_ < keys_.size()) ++next_;
  }
  // A new key reaching the keyboard at key.t_ns, which is not before the last key taken.
  void Add(const TimedKey& key);
  // The keys the current run has had.
  std::vector<TimedKey> Taken() const { return {keys_.begin(), keys_.begin() + static_cast<ptrdiff_t>(next_)}; }
  bool AnyAhead() const { return next_ < keys_.size(); }
  const std::vector<TimedKey>& keys() const { return keys_; }

 private:
  std::vector<TimedKey> keys_;
  size_t next_ = 0;
};

}  // namespace host
