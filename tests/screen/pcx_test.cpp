/*
 * Loads small PCX files through the two loaders of the screen object and checks the planes, the
 * palette, the console and the number of files left open. A test builds the file's bytes with the
 * loader_files helpers, stores them with Write and calls Load, which turns a run-time error stop
 * into its status. A normal return gives -1 whether the picture was drawn or passed over, so the
 * tests also look at the pixels. The cases follow the loader's path: the header, the run-length
 * codes, then the palette block at the end of the file.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/screen/loader_files.h"
#include "tests/support/test_machine.h"

namespace {

using loader_files::Bytes;
using loader_files::PcxFile;
using loader_files::Repeat;
using platform::pc;
using screen::Screen;
using testing_support::PixelAt;

using Rows = std::vector<std::vector<int>>;

// Expands (count, colour) pairs into single pixels, so {63, 4} becomes 63 entries of 4.
std::vector<int> Row(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> r;
  for (auto [count, colour] : runs) r.insert(r.end(), count, colour);
  return r;
}

// Write stores files in the directory that the machine's file calls are pointed at, so a test uses
// the same bare name for writing and loading.
class PcxTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    dir_ = testing_support::MakeTempDir("pcx");
    pc.files().SetDirectory(dir_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    testing_support::WriteFileBytes(dir_ + "/" + name, bytes);
  }
  // Loads and returns the exit status of a run-time error stop, or -1 when none came.
  int Load(const std::string& name, uint16_t x, uint16_t y, bool palette = true) {
    // Only the program's end is caught; another exception would leave Load and fail the test.
    try {
      if (palette) {
        Screen.LoadPcx(name, x, y);
      } else {
        Screen.LoadPcxNoPalette(name, x, y);
      }
    } catch (const platform::ProgramEnd& end) {
      return end.status;
    }
    return -1;
  }
  // Walks all four planes, with the low two bits of i as plane and the rest as offset: i = 9 is
  // plane 1, offset 2. Pixels drawn in colour 0 are not counted.
  static int DrawnPixels() {
    int n = 0;
    for (uint32_t i = 0; i < 4 * platform::vga::Adapter::kPlaneSize; ++i) {
      n += pc.vga.PlaneByte(i & 3, static_cast<uint16_t>(i >> 2)) != 0;
    }
    return n;
  }
  std::string dir_;
};

// One picture and the pixels it must give. A bytes_per_line of 0 lets PcxFile put the width,
// rounded up to even, into the header.
struct DecodeCase {
  const char* name;
  uint16_t width, height;
  std::string data;
  Rows rows;  // the image's rows; everything around them stays colour 0
  uint8_t planes = 1;
  uint16_t bytes_per_line = 0;
};

class PcxDecodeTest : public PcxTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(PcxDecodeTest, DrawsExactlyTheDecodedPixels) {
  const DecodeCase& c = GetParam();
  Write("a.pcx", PcxFile(c.width, c.height, c.data, c.planes, c.bytes_per_line));
  // Column 6 is not a multiple of 4, so the image starts in plane 2 in the middle of a byte group.
  // The origin also leaves a margin on the left and above, and the loops add two pixels on the
  // right and below, where a stray pixel would show.
  constexpr int kX = 6, kY = 3;
  ASSERT_EQ(Load("a.pcx", kX, kY), -1);
  for (int y = 0; y < kY + c.height + 2; ++y) {
    for (int x = 0; x < kX + c.width + 2; ++x) {
      const int row = y - kY, col = x - kX;
      // The row is tested before c.rows is indexed with it, since the margin gives negative rows
      // and rows past the last.
      const bool inside = row >= 0 && row < static_cast<int>(c.rows.size()) && col >= 0 &&
                          col < static_cast<int>(c.rows[row].size());
      ASSERT_EQ(PixelAt(x, y), inside ? c.rows[row][col] : 0) << "at image column " << col
                                                              << ", row " << row;
    }
  }
}

// A byte from C0h up is a marker whose low six bits say how often the next byte is drawn: C3 02
// gives three pixels of colour 2. A colour of 192 or more therefore needs a marker even for one
// pixel, as in C1 FF.
INSTANTIATE_TEST_SUITE_P(
    Codes, PcxDecodeTest,
    ::testing::Values(
        DecodeCase{"RunEndingAtTheRowEnd", 4, 2, Bytes({0x01, 0xC3, 0x02, 0xC2, 0x03, 0x04, 0x05}),
                   {{1, 2, 2, 2}, {3, 3, 4, 5}}},
        // 192 leaves no run pending: C2 after it is a marker, not a colour.
        DecodeCase{"Marker192DrawsNothing", 3, 1, Bytes({0xC0, 0xC2, 0x09, 0x05}), {{9, 9, 5}}},
        DecodeCase{"Marker193DrawsOneHighColour", 3, 1, Bytes({0xC1, 0xFF, 0xC1, 0xC0, 0x07}),
                   {{255, 192, 7}}},
        DecodeCase{"Marker255Draws63", 63, 2, Bytes({0xFF, 0x04, 0xFF, 0x06}),
                   {Row({{63, 4}}), Row({{63, 6}})}},
        DecodeCase{"RunPastTheRowEndGoesOnInTheNextRow", 3, 2, Bytes({0xC5, 0x08, 0x01}),
                   {{8, 8, 8}, {8, 8, 1}}},
        DecodeCase{"RunPastTheLastRowStopsThere", 2, 1, Bytes({0xC5, 0x08, 0x03}), {{8, 8}}},
        DecodeCase{"ThreePlanesAreReadAsOne", 2, 2,
                   Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), {{1, 2}, {3, 4}}, 3},
        // Every row starts with the padding byte of the line above.
        DecodeCase{"PaddingByteShiftsEachRowRight", 3, 3,
                   Bytes({1, 2, 3, 15, 4, 5, 6, 15, 7, 8, 9, 15}),
                   {{1, 2, 3}, {15, 4, 5}, {6, 15, 7}}, 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxTest, FullQuadrantFillsItExactly) {
  std::string data;
  std::vector<std::vector<uint8_t>> image(200, std::vector<uint8_t>(320));
  for (int y = 0; y < 200; ++y) {
    // Colours left of column 300 reach 299 / 7 + 199 = 241, so the rows hold plain codes as well
    // as high colours that need a marker. The constant last 20 columns make the closing run.
    for (int x = 0; x < 320; ++x) image[y][x] = static_cast<uint8_t>(x < 300 ? (x / 7 + y) : 200 + y % 3);
    data += loader_files::PcxEncodeRow(image[y]);  // every row ends in a run
  }
  Write("q.pcx", PcxFile(320, 200, data));
  ASSERT_EQ(Load("q.pcx", 0, 200), -1);
  // The whole 640 x 409 screen is compared, so a row or column drawn beyond the lower left
  // quadrant fails too.
  for (int y = 0; y < 409; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool inside = x < 320 && y >= 200 && y < 400;
      ASSERT_EQ(PixelAt(x, y), inside ? image[y - 200][x] : 0) << x << "," << y;
    }
  }
  EXPECT_EQ(pc.files().OpenCount(), 0);
}

TEST_F(PcxTest, RunMarkerEndingABlockTakesItsColourFromTheNext) {
  // 2047 single codes, then a marker as the block's last byte, its colour first in the next.
  std::string data;
  // The colours stay between 1 and 100, below the marker range, so each byte is exactly one pixel
  // and the marker lands at byte 2048 of the data.
  for (int i = 0; i < 2047; ++i) data.push_back(static_cast<char>(1 + i % 100));
  data += Bytes({0xC3, 0x77, 0x05});
  Write("b.pcx", PcxFile(1000, 3, data));
  ASSERT_EQ(Load("b.pcx", 0, 0), -1);
  // Rows are 1000 pixels wide, so pixel 2046 is column 46 of row 2, and its colour is 1 + 46 = 47.
  // The run of three then fills columns 47 to 49.
  EXPECT_EQ(PixelAt(2046 - 2000, 2), 1 + 2046 % 100);
  for (int i = 2047; i < 2050; ++i) EXPECT_EQ(PixelAt(i - 2000, 2), 0x77) << i;
  EXPECT_EQ(PixelAt(2050 - 2000, 2), 5);
  EXPECT_EQ(PixelAt(2051 - 2000, 2), 12);  // the palette block's marker, the next code
}

TEST_F(PcxTest, PixelDataEndingEarlyDrawsThePaletteBlockToo) {
  // Nothing but the row count ends the data, so the palette block is decoded as codes.
  Write("s.pcx", PcxFile(4, 1000, Bytes({1, 2})));
  // Counting pixels from 0 in rows of four, the two data bytes, the palette marker and the first
  // red are pixels 0 to 3. The 63 zeros of colour 0 fill 4 to 66, so pixel 67 falls on column 3 of
  // row 16.
  ASSERT_EQ(Load("s.pcx", 0, 0), -1);
  EXPECT_EQ(PixelAt(0, 0), 1);
  EXPECT_EQ(PixelAt(1, 0), 2);
  EXPECT_EQ(PixelAt(2, 0), 12);  // the marker
  EXPECT_EQ(PixelAt(3, 0), 0);  // colour 0's red
  // Colour 0's green, 255, is a marker of 63 for its blue, 0; colour 1's red follows.
  EXPECT_EQ(PixelAt(3, 16), 1);
  EXPECT_EQ(PixelAt(0, 17), 7);  // 254 is a marker of 62 for colour 1's blue
  // The palette is read from its place all the same.
  EXPECT_EQ(pc.vga.dac.entry[1].g, 254 >> 2);
}

struct HeaderCase {
  const char* name;
  std::string file;
};

class PcxHeaderTest : public PcxTest, public ::testing::WithParamInterface<HeaderCase> {};

// A file refused because of its header must leave no trace: no pixel, no palette change, no open
// file, no message and no error status.
TEST_P(PcxHeaderTest, FailingFileIsPassedOverWithoutAWord) {
  // This is a copy of the whole palette, taken before the load so that a change to a single entry
  // is noticed.
  const auto palette_before = pc.vga.dac.entry;
  Write("h.pcx", GetParam().file);
  EXPECT_EQ(Load("h.pcx", 0, 0), -1);
  EXPECT_EQ(DrawnPixels(), 0);
  EXPECT_EQ(pc.vga.dac.entry, palette_before);
  EXPECT_EQ(pc.files().OpenCount(), 0);
  EXPECT_TRUE(host.console.empty());
}

// The string is taken by value, so changing a byte leaves kGoodFile as it is for the other cases.
std::string WithByte(std::string s, size_t at, int value) {
  s[at] = static_cast<char>(value);
  return s;
}

const std::string kGoodFile = PcxFile(4, 2, Repeat(8, 9));

// Byte 0 must be 10 and byte 3 must say 8 bits per pixel. 127 bytes is one short of the 128-byte
// header.
INSTANTIATE_TEST_SUITE_P(
    Headers, PcxHeaderTest,
    ::testing::Values(HeaderCase{"Manufacturer5", WithByte(kGoodFile, 0, 5)},
                      HeaderCase{"OneBitPerPixel", WithByte(kGoodFile, 3, 1)},
                      HeaderCase{"FourBitsPerPixel", WithByte(kGoodFile, 3, 4)},
                      HeaderCase{"ShorterThanAHeader", kGoodFile.substr(0, 127)},
                      HeaderCase{"Empty", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct PaletteCase {
  const char* name;
  bool load_palette;
  uint8_t marker;
  bool expect_set;
};

class PcxPaletteTest : public PcxTest, public ::testing::WithParamInterface<PaletteCase> {};

// The pixels must be drawn in every case; the flag and the marker decide only about the palette.
TEST_P(PcxPaletteTest, SetsTheShiftedPaletteOnlyWhenAskedAndMarked) {
  const PaletteCase& c = GetParam();
  const auto before = pc.vga.dac.entry;
  std::string file = PcxFile(2, 1, Bytes({3, 4}));
  // The palette block is the marker and 256 colours of three bytes, 1 + 768 = 769 bytes, so the
  // marker is found by counting back from the end of the file.
  file[file.size() - 769] = static_cast<char>(c.marker);
  Write("p.pcx", file);
  ASSERT_EQ(Load("p.pcx", 0, 0, c.load_palette), -1);
  EXPECT_EQ(PixelAt(0, 0), 3);
  EXPECT_EQ(PixelAt(1, 0), 4);
  if (!c.expect_set) {
    EXPECT_EQ(pc.vga.dac.entry, before);
    return;
  }
  for (int i = 0; i < 256; ++i) {
    const auto& e = pc.vga.dac.entry[i];
    ASSERT_EQ(e.r, i >> 2) << i;
    ASSERT_EQ(e.g, (255 - i) >> 2) << i;
    // The file stores 7i modulo 256, so the product is cut to a byte before the shift to 6 bits: i
    // = 40 gives 280, then 24, then 6.
    ASSERT_EQ(e.b, static_cast<uint8_t>(i * 7) >> 2) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, PcxPaletteTest,
                         ::testing::Values(PaletteCase{"Marked", true, 12, true},
                                           PaletteCase{"Unmarked", true, 11, false},
                                           PaletteCase{"NoPaletteLoader", false, 12, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The status and the one console line with which a load must stop.
struct FailureCase {
  const char* name;
  bool load_palette;
  int status;
  const char* line;
};

class PcxFailureTest : public PcxTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PcxFailureTest, EndsThroughTheRuntimeErrorStop) {
  const FailureCase& c = GetParam();
  const std::string name = c.name;
  // The case name picks the preparation. "Missing" creates nothing, and the two short-palette
  // cases share a file of 700 bytes cut from a full 128 + 2 + 769 = 899.
  if (name == "Directory") {
    ASSERT_TRUE(std::filesystem::create_directory((dir_ + "/f.pcx")));
  } else if (name != "Missing") {
    // Under 769 bytes: the palette block cannot be read, also by the loader without palette.
    Write("f.pcx", PcxFile(2, 1, Bytes({3, 4})).substr(0, 700));
  }
  EXPECT_EQ(Load("f.pcx", 0, 0, c.load_palette), c.status);
  EXPECT_EQ(host.console, std::vector<std::string>{c.line});
  EXPECT_EQ(pc.files().OpenCount(), 0);
}

// Statuses 2 and 5 come from opening a missing file and a directory, and both stop at the same
// address. Status 100 comes from the palette read and has its own, so the line also tells which
// step failed.
INSTANTIATE_TEST_SUITE_P(
    Failures, PcxFailureTest,
    ::testing::Values(FailureCase{"Missing", true, 2, "Runtime error 002 at 0002:0C5E."},
                      FailureCase{"Directory", true, 5, "Runtime error 005 at 0002:0C5E."},
                      FailureCase{"ShortPalette", true, 100, "Runtime error 100 at 0002:0DE6."},
                      FailureCase{"ShortPaletteNoPaletteLoader", false, 100,
                                  "Runtime error 100 at 0002:0DE6."}),
    [](const auto& info) { return std::string(info.param.name); });

// Pixels are drawn while the data is decoded and the palette is read afterwards, so an error there
// does not take the picture back.
TEST_F(PcxTest, DrawnPixelsStayWhenThePaletteReadFails) {
  std::string file = PcxFile(2, 1, Bytes({3, 4}));
  Write("f.pcx", file.substr(0, 600));
  EXPECT_EQ(Load("f.pcx", 0, 0), 100);
  EXPECT_EQ(PixelAt(0, 0), 3);
  EXPECT_EQ(PixelAt(1, 0), 4);
}

// Read access alone must be enough: the load returns normally, draws the last pixel and prints
// nothing.
TEST_F(PcxTest, ReadOnlyFileLoads) {
  Write("r.pcx", PcxFile(2, 1, Bytes({3, 4})));
  testing_support::MakeReadOnly(dir_ + "/r.pcx");
  loader_files::WithoutFileOverride unprivileged;
  EXPECT_EQ(Load("r.pcx", 0, 0), -1);
  EXPECT_EQ(PixelAt(1, 0), 4);
  EXPECT_TRUE(host.console.empty());
}

}  // namespace
