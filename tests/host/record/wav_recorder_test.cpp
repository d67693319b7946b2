// The WAV recorder past the 32-bit sizes: the file becomes RF64, its ds64 chunk holding the
// sizes, its samples those a plain WAV of the same sound holds.
#include "host/record/wav_recorder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_machine.h"

namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFileText;

uint64_t Le(const std::string& bytes, size_t at, int size) {
  uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

// 12 s of a tone switched on and off: more than a megabyte of samples, moved in blocks.
std::string Record(const std::string& path, uint64_t largest_riff) {
  host::WavRecorder wav({.speaker_filter = true}, largest_riff);
  EXPECT_EQ(wav.Open(path), "");
  for (uint64_t s = 0; s < 12; ++s) {
    EXPECT_EQ(wav.Speaker(s * 1'000'000'000, {s % 2 == 0, static_cast<uint32_t>(1193 + 500 * s)}), "");
    EXPECT_EQ(wav.Frame(s * 1'000'000'000 + 500'000'000, nullptr), "");
  }
  EXPECT_EQ(wav.Finish(12'000'000'000), "");
  return ReadFileText(path);
}

TEST(WavRecorder, PastTheLargestPlainSizeTheFileIsRf64WithTheSameSamples) {
  const std::string dir = MakeTempDir("rf64");
  const std::string plain = Record(dir + "/plain.wav", host::WavRecorder::kLargestRiff);
  const std::string large = Record(dir + "/large.wav", 1'000'000);
  const uint64_t samples = 12 * 48000, data = samples * 2;
  ASSERT_EQ(plain.size(), 44 + data);
  ASSERT_EQ(large.size(), 80 + data);
  EXPECT_EQ(plain.substr(0, 4), "RIFF");
  EXPECT_EQ(large.substr(0, 4), "RF64");
  EXPECT_EQ(Le(large, 4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(large.substr(8, 8), "WAVEds64");
  EXPECT_EQ(Le(large, 16, 4), 28u);
  EXPECT_EQ(Le(large, 20, 8), large.size() - 8) << "the RIFF size";
  EXPECT_EQ(Le(large, 28, 8), data) << "the data size";
  EXPECT_EQ(Le(large, 36, 8), samples) << "the sample count";
  EXPECT_EQ(large.substr(48, 24), plain.substr(12, 24)) << "the same fmt chunk";
  EXPECT_EQ(large.substr(72, 4), "data");
  EXPECT_EQ(Le(large, 76, 4), 0xFFFFFFFFu);
  EXPECT_TRUE(large.compare(80, data, plain, 44, data) == 0) << "the samples moved whole";
}

}  // namespace
