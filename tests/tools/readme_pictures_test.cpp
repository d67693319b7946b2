// The pictures of README.md and docs/ are made by tools/readme_pictures.py with quadshow's own recorder;
// the runs are deterministic, so the script makes the checked-in files again, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_machine.h"

namespace {

using testing_support::ReadFileText;
using testing_support::RunProgram;

const std::string kSource = QUADSHOW_SOURCE_DIR;

TEST(ReadmePictures, TheScriptMakesTheCheckedInPicturesAgain) {
  if (!std::filesystem::exists(kSource + "/pictures/nutz.los")) GTEST_SKIP() << "no bundled pictures";
  if (RunProgram("/bin/sh", {"-c", "/usr/bin/python3 -c 'import PIL' 2>/dev/null"}).status != 0) {
    GTEST_SKIP() << "no Python with Pillow";
  }
  const std::string out = testing_support::MakeTempDir("readme-pictures");
  // The animation, the dump and two of the thirteen sheets: one opening, one closing transition.
  const std::vector<std::string> names = {"show.gif", "virtual-screen.png", "open-02-cross-outward", "close-04-random-pixels"};
  std::vector<std::string> args = {kSource + "/tools/readme_pictures.py", std::string(QUADSHOW_BINARY_DIR) + "/quadshow",
                                   out, "--only"};
  args.insert(args.end(), names.begin(), names.end());
  const auto r = RunProgram("/usr/bin/python3", args);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string file : {"show.gif", "virtual-screen.png", "transitions/open-02-cross-outward.png", "transitions/close-04-random-pixels.png"}) {
    const std::string made = ReadFileText(out + "/" + file);
    EXPECT_GT(made.size(), 1000u) << file;
    EXPECT_TRUE(made == ReadFileText(kSource + "/docs/" + file)) << file << " differs from docs/" << file
                                                                 << ": run tools/readme_pictures.py build/quadshow docs";
  }
  size_t sheets = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/docs/transitions")) sheets += entry.path().extension() == ".png";
  EXPECT_EQ(sheets, 13u) << "one sheet per transition";
}

}  // namespace
