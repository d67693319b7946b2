// The one random source: PCG32 (XSH RR), with bounded draws free of modulo bias.
#pragma once

#include <cstdint>

namespace platform {

class Random {
 public:
  void Seed(uint64_t seed);
  uint32_t Next32();
  // 0 to bound - 1, each equally likely; 0 for a bound of 0.
  uint32_t Below(uint32_t bound);
  uint64_t draws() const { return draws_; }
  // The seed of the last Seed call, so that a run can be written down and made again.
  bool seeded() const { return seeded_; }
  uint64_t seed() const { return seed_; }

 private:
  static constexpr uint64_t kMultiplier = 6364136223846793005ull;
  static constexpr uint64_t kIncrement = 1442695040888963407ull;
  uint64_t state_ = 0x853c49e6748fea9bull;
  uint64_t draws_ = 0;
  uint64_t seed_ = 0;
  bool seeded_ = false;
};

}  // namespace platform
