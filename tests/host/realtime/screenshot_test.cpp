// Screenshots: indexed, with the palette and the pixel shape, never over an older file.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "host/realtime/screenshot.h"
#include "tests/support/test_machine.h"

namespace {

TEST(Screenshot, NewNameEachTimeWithPaletteAndPixelShape) {
  const std::string dir = testing_support::MakeTempDir("shots");
  // The name with number 2 is taken before the first save, so the numbering has to step over it:
  // the three saves give 1, 3 and 4.
  testing_support::WriteFileBytes(dir + "/quadshow-0002.png", "older");
  host::IndexedImage frame;
  frame.width = 320;
  frame.height = 200;
  frame.pixels.assign(320 * 200, 0);
  // The last pixel of the picture uses the highest index, so a lost last row, column or palette
  // entry shows up when the file is read back.
  frame.pixels[199 * 320 + 319] = 255;
  frame.palette.assign(256, 0);
  frame.palette[255] = 0xFC8000;
  // The counter lives with the caller and is handed to each save, which moves it on.
  int next = 1;
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    std::string path;
    // An empty string means success; otherwise the string holds the reason.
    ASSERT_EQ(host::SaveScreenshot(dir, frame, &next, &path), "");
    paths.push_back(path);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{dir + "/quadshow-0001.png", dir + "/quadshow-0003.png",
                                             dir + "/quadshow-0004.png"}));
  EXPECT_EQ(testing_support::ReadFileText(dir + "/quadshow-0002.png"), "older");

  host::IndexedImage back;
  ASSERT_EQ(host::ReadIndexedPng(paths[2], &back), "");
  // Indices and palette are compared separately. Entries 0 to 254 are all black, so a writer that
  // merged equal colours would change index 255 and fail here, though the picture would look the
  // same.
  EXPECT_EQ(back.pixels, frame.pixels);
  EXPECT_EQ(back.palette, frame.palette);
  // pHYs: 6 pixels a unit across, 5 down: each pixel 6/5 as tall as wide.
  FILE* f = std::fopen(paths[2].c_str(), "rb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  // This reads the chunks before the image data, and pHYs has to stand among them.
  png_read_info(png, info);
  png_uint_32 x = 0, y = 0;
  // PNG_RESOLUTION_UNKNOWN is 0, so starting from -1 keeps a value that was never filled in from
  // passing.
  int unit = -1;
  EXPECT_NE(png_get_pHYs(png, info, &x, &y, &unit), 0u);
  // With 6 and 5 pixels a unit, 320 x 200 becomes 53.3 x 40 units, which is 4:3.
  EXPECT_EQ(x, 6u);
  EXPECT_EQ(y, 5u);
  EXPECT_EQ(unit, PNG_RESOLUTION_UNKNOWN);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
}

// In the crt look the screenshot as the screen looked is that look's picture: 1600 x 1200,
// truecolour, pixel for pixel what the window and the recordings show at that size, from the
// graphics' 320 x 200 as from the text screen's 640 x 400.
TEST(Screenshot, AsTheScreenLookedHoldsTheCrtLook) {
  const std::string dir = testing_support::MakeTempDir("crt-shots");
  for (const auto& [width, height] : {std::pair{320, 200}, std::pair{640, 400}}) {
    host::IndexedImage frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<size_t>(width) * height);
    // The index grows by 1 or 2 from pixel to pixel and wraps at 256 (0, 1, 2, 4, 5, 7), so
    // neighbours always differ and a shifted picture cannot match.
    for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<uint8_t>(i * 7 / 5);
    frame.palette.resize(256);
    // The factor is odd, so all 256 colours differ. The mask matters for the last two entries,
    // whose products pass 24 bits.
    for (uint32_t i = 0; i < 256; ++i) frame.palette[i] = i * 0x010307u & 0xFFFFFF;
    // Numbering starts again at 1 in the same folder, so the second size finds the first name
    // taken; the file is opened by the returned path.
    int next = 1;
    std::string path;
    ASSERT_EQ(host::SaveScreenshot(dir, frame, &next, &path, host::ScreenshotShape::kScreen, host::Look::kCrt), "");
    std::vector<uint32_t> colours(frame.pixels.size()), want(1600 * 1200);
    // RenderCrt takes colours, not indices, so the palette is applied first.
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = frame.palette[frame.pixels[i]];
    host::RenderCrt(colours.data(), width, height, 1600, 1200, want.data());

    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png_get_image_width(png, info), 1600u) << width;
    EXPECT_EQ(png_get_image_height(png, info), 1200u) << width;
    size_t differ = 0;
    // The size checks above do not end the test, so this guard keeps rows of another width out of
    // a buffer made for 1600 pixels.
    if (png_get_image_width(png, info) == 1600 && png_get_image_height(png, info) == 1200) {
      std::vector<png_byte> row(3 * 1600);
      for (int y = 0; y < 1200; ++y) {
        // Each call gives the next row, so the rows have to be read from the top down.
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < 1600; ++x) {
          const uint32_t got = uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2];
          // Differences are counted and checked once at the end, instead of up to 1,920,000
          // separate failures.
          differ += got != want[static_cast<size_t>(y) * 1600 + x];
        }
      }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    EXPECT_EQ(differ, 0u) << width;
  }
}

TEST(Screenshot, AFolderThatCannotBeWrittenGivesAReason) {
  host::IndexedImage frame{320, 200, std::vector<uint8_t>(320 * 200), std::vector<uint32_t>(256)};
  int next = 1;
  std::string path;
  const std::string error = host::SaveScreenshot("/nonexistent-folder", frame, &next, &path);
  // The reason must name the full path that was tried, file name included.
  EXPECT_NE(error.find("/nonexistent-folder/quadshow-0001.png"), std::string::npos) << error;
}

// A run from the desktop puts its screenshots into quadshow/ in the XDG pictures folder,
// as user-dirs.dirs names it, else in the home folder, as xdg-user-dir answers.
TEST(Screenshot, FromTheDesktopIntoThePicturesFolder) {
  const std::string home = testing_support::MakeTempDir("home");
  const char* old_home = std::getenv("HOME");
  // The value is copied before setenv, which may invalidate the pointer that getenv gave.
  const std::string saved_home = old_home ? old_home : "";
  setenv("HOME", home.c_str(), 1);
  // Without this variable the configuration folder is .config under HOME, where the cases write
  // their file.
  unsetenv("XDG_CONFIG_HOME");
  struct Case {
    const char* dirs;  // user-dirs.dirs, nullptr for none
    std::string folder;
  };
  // $HOME in the entry is replaced and an absolute path is taken as it is. A relative path is not
  // accepted and falls back to the home folder, as a missing file does.
  const Case cases[] = {
      {nullptr, home + "/quadshow"},
      {"# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home + "/Bilder/quadshow"},
      {"XDG_PICTURES_DIR=\"" "/srv/shots\"\n", "/srv/shots/quadshow"},
      {"XDG_PICTURES_DIR=\"relative\"\n", home + "/quadshow"},
  };
  for (const Case& c : cases) {
    // Each case starts without the file of the one before.
    std::filesystem::remove_all(home + "/.config");
    if (c.dirs != nullptr) {
      std::filesystem::create_directories(home + "/.config");
      testing_support::WriteFileBytes(home + "/.config/user-dirs.dirs", c.dirs);
    }
    EXPECT_EQ(host::PicturesFolder() + "/quadshow", c.folder) << (c.dirs ? c.dirs : "no file");
  }
  std::filesystem::remove_all(home + "/.config");
  std::string dir;
  ASSERT_EQ(host::ScreenshotFolder(true, &dir), "");
  EXPECT_EQ(dir, home + "/quadshow");
  // Asking for the desktop's folder also creates it, since nothing in this test did.
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  ASSERT_EQ(host::ScreenshotFolder(false, &dir), "");
  // A run that is not from the desktop saves into the current folder.
  EXPECT_EQ(dir, ".");
  setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
