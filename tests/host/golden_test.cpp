// Whole headless runs against their recorded traces and dump digests. A run is a pure
// function of its pictures, machine, start time and keys, so any change in what the show
// does, or when, shows here. A missing recording is written into tests/golden/ and the test
// fails; a differing one is written beside the build as NAME-ACTUAL and the test fails.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "host/files/png.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RunQuadshow;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
const std::string kGolden = std::string(QUADSHOW_SOURCE_DIR) + "/tests/golden";

struct GoldenRun {
  const char* name;
  std::vector<std::string> args;
};

// FNV-1a over the pixels and the palette of a dump.
std::string Digest(const std::string& png) {
  host::IndexedImage image;
  if (!host::ReadIndexedPng(png, &image).empty()) return "unreadable";
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
  for (uint8_t p : image.pixels) add(p);
  for (uint32_t c : image.palette) {
    for (int i = 0; i < 4; ++i) add(static_cast<uint8_t>(c >> (8 * i)));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%016" PRIx64, h);
  return text;
}

void CompareWithRecording(const std::string& name, const std::string& got) {
  const std::string path = kGolden + "/" + name;
  if (!std::filesystem::exists(path)) {
    testing_support::WriteFileBytes(path, got);
    FAIL() << "no recording " << path << ": written; check it and run again";
  }
  if (ReadFileText(path) != got) {
    const std::string actual = std::string(QUADSHOW_BINARY_DIR) + "/" + name + "-ACTUAL";
    testing_support::WriteFileBytes(actual, got);
    FAIL() << path << " differs from this run; this run is in " << actual;
  }
}

class GoldenTest : public ::testing::TestWithParam<GoldenRun> {};

TEST_P(GoldenTest, RunMatchesItsRecording) {
  if (!std::filesystem::exists(kPictures + "/nutz.los")) GTEST_SKIP() << "no bundled pictures";
  const GoldenRun& run = GetParam();
  const std::string dir = MakeTempDir("golden");
  std::vector<std::string> args = {"--frontend", "headless", "--dir", kPictures,
                                   "--trace", dir + "/trace.jsonl", "--dump", dir};
  args.insert(args.end(), run.args.begin(), run.args.end());
  const auto r = RunQuadshow(args);
  std::string dumps = "status " + std::to_string(r.status) + "\nstdout " + r.out;
  for (const char* png : {"pictures.png", "opening.png", "loop.png", "closing.png", "cleared.png"}) {
    dumps += std::string(png) + " " + Digest(dir + "/" + png) + "\n";
  }
  CompareWithRecording(std::string(run.name) + ".jsonl", ReadFileText(dir + "/trace.jsonl"));
  CompareWithRecording(std::string(run.name) + ".dumps", dumps);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GoldenTest,
    ::testing::Values(
        GoldenRun{"default_486", {"--time", "12:00:00.00"}},
        GoldenRun{"keys_pentium",
                  {"--time", "08:30:15.50", "--machine", "pentium", "--keys",
                   "@14+1:B @14+2:g @14+10:m @14+10:S @14+19:F8 @14+28:n @14+28:Up"}},
        GoldenRun{"blend_cut_short_fast",
                  {"--time", "23:59:58.00", "--machine", "fast", "--open", "1", "--close", "4",
                   "--keys", "@9+0.3:a @9+0.5:Esc"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
