/*
 * Steps a 64-bit linear congruential state and scrambles the value before the step into 32 bits,
 * from which bounded draws are made.
 */
#include "platform/random.h"

namespace platform {

void Random::Seed(uint64_t seed) {
  state_ = 0;
  Next32();
  state_ += seed;
  Next32();
  draws_ = 0;
  seed_ = seed;
  seeded_ = true;
}

uint32_t Random::Next32() {
  const uint64_t old = state_;
  state_ = old * kMultiplier + kIncrement;
  const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const uint32_t rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

uint32_t Random::Below(uint32_t bound) {
  // Counts calls, not generator steps: a zero bound counts too, and retries add nothing.
  ++draws_;
  if (bound == 0) return 0;
  // Lemire's multiply-and-reject: the low word below 2^32 mod bound is the biased part.
  uint64_t m = uint64_t{Next32()} * bound;
  uint32_t low = static_cast<uint32_t>(m);
  if (low < bound) {
    // Unsigned wrap gives 2^32 mod bound: 6 for a bound of 10.
    const uint32_t threshold = (0u - bound) % bound;
    while (low < threshold) {
      m = uint64_t{Next32()} * bound;
      low = static_cast<uint32_t>(m);
    }
  }
  return static_cast<uint32_t>(m >> 32);
}

}  // namespace platform
