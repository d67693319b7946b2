/*
 * Queues keystrokes in a ring addressed by head and count, and hands them out one byte at a time,
 * a held-back scan code before the ring.
 */
#include "platform/keyboard.h"

namespace platform {

bool Keyboard::Push(Keystroke k) {
  if (count_ == kCapacity) return false;
  ring_[(head_ + count_) % kCapacity] = k;
  ++count_;
  return true;
}

void Keyboard::PushBreak() {
  // With 15 keystrokes waiting this word is dropped, yet the flag still rises.
  Push({0, 0});
  break_flag_ = true;
}

uint8_t Keyboard::Take() {
  if (pending_scan_) {
    const uint8_t scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  if (count_ == 0) return 0;
  const Keystroke k = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  if (k.code == 0) pending_scan_ = k.scan;
  return k.code;
}

void Keyboard::Flush() {
  head_ = 0;
  count_ = 0;
  pending_scan_.reset();
  break_flag_ = false;
}

}  // namespace platform
