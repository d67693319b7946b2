#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/screen/loader_files.h"
#include "tests/support/test_machine.h"

namespace {

using loader_files::Bytes;
using loader_files::Repeat;
using loader_files::TextImageFile;
using platform::pc;
using screen::Screen;
using testing_support::PixelAt;

class TextImageTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    dir_ = testing_support::MakeTempDir("text-image");
    pc.files().SetDirectory(dir_);
  }
  void Write(const std::string& bytes, const std::string& name = "t.los") {
    testing_support::WriteFileBytes(dir_ + "/" + name, bytes);
  }
  // Loads t.los and returns the exit status of a run-time error stop, or -1 when none came.
  int Load(uint16_t x, uint16_t y, bool palette = true) {
    try {
      if (palette) {
        Screen.LoadTextImage("t.los", x, y);
      } else {
        Screen.LoadTextImageNoPalette("t.los", x, y);
      }
    } catch (const platform::ProgramEnd& end) {
      return end.status;
    }
    return -1;
  }
  // The pixels of row y from x on, as long as the count asks.
  static std::vector<int> RowAt(int x, int y, int count) {
    std::vector<int> r;
    for (int i = 0; i < count; ++i) r.push_back(PixelAt(x + i, y));
    return r;
  }
  static int CountColour(int y, int colour) {
    int n = 0;
    for (int x = 0; x < 640; ++x) n += PixelAt(x, y) == colour;
    return n;
  }
  std::string dir_;
};

struct TokenCase {
  const char* name;
  std::string width_line;
  int width;  // -1: an empty column range; -106: a malformed number
};

class TextImageTokenTest : public TextImageTest, public ::testing::WithParamInterface<TokenCase> {};

// The width decides how many pixels a one-row raw image draws from a row of colour 7.
TEST_P(TextImageTokenTest, WidthTokenGivesItsLow16Bits) {
  const TokenCase& c = GetParam();
  Write(TextImageFile(c.width_line, "0", 'R', Repeat(700, 7)));
  const int status = Load(0, 0);
  if (c.width == -106) {
    EXPECT_EQ(status, 106);
    EXPECT_EQ(host.console, std::vector<std::string>{"Runtime error 106 at 0002:0F3C."});
    return;
  }
  ASSERT_EQ(status, -1);
  EXPECT_EQ(CountColour(0, 7), c.width < 0 ? 0 : std::min(c.width + 1, 640));
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, TextImageTokenTest,
    ::testing::Values(TokenCase{"Decimal", "319", 319}, TokenCase{"Plus", "+5", 5},
                      TokenCase{"HexAfterBlanks", "  $13F", 319},
                      TokenCase{"HexLowerCase", "\t$13f", 319},
                      TokenCase{"BlanksAfter", "3   x y z", 3},
                      TokenCase{"MinusOne", "-1", -1}, TokenCase{"MinusZero", "-0", 0},
                      TokenCase{"MinusHex", "-$5", -1},
                      TokenCase{"Low16BitsOfDecimal", "65541", 5},
                      TokenCase{"Low16BitsOfHex", "$FFFF0009", 9},
                      TokenCase{"LargestDecimalIsMinusOne", "2147483647", -1},
                      TokenCase{"SmallestDecimal", "-2147483648", 0},
                      TokenCase{"AllHexBits", "$FFFFFFFF", -1},
                      // Only 32 bytes make the token; the rest of the line is passed over.
                      TokenCase{"TokenOf32Bytes", std::string(31, '0') + "12", 1},
                      TokenCase{"DecimalOutOfRange", "2147483648", -106},
                      TokenCase{"NegativeOutOfRange", "-2147483649", -106},
                      TokenCase{"HexOutOfRange", "$100000000", -106},
                      TokenCase{"DigitsThenLetters", "320abc", -106},
                      TokenCase{"SignAlone", "+", -106}, TokenCase{"DollarAlone", "$", -106},
                      TokenCase{"SignedDollarAlone", "-$", -106},
                      TokenCase{"HexLetterInDecimal", "1F", -106},
                      TokenCase{"TrailingDollar", "12$", -106}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextImageTest, MalformedHeightNamesItsOwnSite) {
  Write(TextImageFile("3", "x1", 'R', ""));
  EXPECT_EQ(Load(0, 0), 106);
  EXPECT_EQ(host.console, std::vector<std::string>{"Runtime error 106 at 0002:0F66."});
}

TEST_F(TextImageTest, MissingFileIsError2AtTheOpen) {
  EXPECT_EQ(Load(0, 0), 2);
  EXPECT_EQ(host.console, std::vector<std::string>{"Runtime error 002 at 0002:0F1A."});
}

TEST_F(TextImageTest, ReadOnlyFileLoads) {
  Write(TextImageFile("1", "0", 'R', Bytes({4, 5})));
  testing_support::MakeReadOnly(dir_ + "/t.los");
  loader_files::WithoutFileOverride unprivileged;
  EXPECT_EQ(Load(0, 0), -1);
  EXPECT_EQ(RowAt(0, 0, 3), (std::vector<int>{4, 5, 0}));
}

struct LineCase {
  const char* name;
  std::string file;
  std::vector<int> row0;  // the first pixels of row 0 at (0, 0)
  std::vector<int> red;   // the red of the first colours
};

class TextImageLineTest : public TextImageTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TextImageLineTest, HeaderLinesEndAtACarriageReturn) {
  const LineCase& c = GetParam();
  Write(c.file);
  ASSERT_EQ(Load(0, 0), -1);
  EXPECT_EQ(RowAt(0, 0, static_cast<int>(c.row0.size())), c.row0);
  std::vector<int> red;
  for (size_t i = 0; i < c.red.size(); ++i) red.push_back(pc.vga.dac.entry[i].r);
  EXPECT_EQ(red, c.red);
}

std::string Palette(std::initializer_list<int> first_reds) {
  std::string s = Bytes(first_reds);
  return s + Repeat(768 - s.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TextImageLineTest,
    ::testing::Values(
        LineCase{"CrLf", "2\r\n0\r\nR\r\n" + Palette({5, 6}) + Bytes({7, 8, 9}), {7, 8, 9, 0},
                 {5, 6}},
        LineCase{"CrAlone", "2\r0\rR\r" + Palette({5, 6}) + Bytes({7, 8, 9}), {7, 8, 9, 0},
                 {5, 6}},
        LineCase{"EmptyLinesAndCommentsPassedOver",
                 "\r\n\r\n  2 wide\r\n0 high\r\nRaw data\r\n" + Palette({5, 6}) + Bytes({7, 8, 9}),
                 {7, 8, 9, 0}, {5, 6}},
        // With no carriage return anywhere the width line's rest runs to the end of the file:
        // height 0, type and everything else read as 26.
        LineCase{"LineFeedsAlone", "2\n0\nR\n" + Palette({5, 6}) + Bytes({7, 8, 9}),
                 {26, 26, 26, 0}, {26, 26}},
        // The empty type line's carriage return is the type byte; its line rest then runs to
        // the next carriage return, here the third palette byte, and takes its line feed too.
        LineCase{"EmptyTypeLine",
                 "2\r\n0\r\n\r\n" + Palette({5, 6, 13, 10, 30, 31}) + Bytes({7, 8, 9, 11, 12, 13, 14}),
                 {12, 13, 14, 0}, {30, 31}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextImageTest, BytesOf13And10And26AreTakenAsTheyAre) {
  std::string palette = Bytes({13, 10, 26});
  palette += Repeat(253, 2) + Bytes({26, 13, 10}) + Repeat(253, 3) + Repeat(255, 4) + Bytes({63});
  Write(std::string("4\r\n0\r\nR\r\n") + palette + Bytes({13, 10, 26, 13, 26}));
  ASSERT_EQ(Load(0, 0), -1);
  EXPECT_EQ(RowAt(0, 0, 6), (std::vector<int>{13, 10, 26, 13, 26, 0}));
  const auto& dac = pc.vga.dac.entry;
  EXPECT_EQ((std::vector<int>{dac[0].r, dac[1].r, dac[2].r, dac[0].g, dac[1].g, dac[2].g}),
            (std::vector<int>{13, 10, 26, 26, 13, 10}));
  EXPECT_EQ(dac[255].b, 63);
}

TEST_F(TextImageTest, PaletteLoaderSetsAll256ColoursAndTheOtherNone) {
  Write(TextImageFile("0", "0", 'R', Bytes({1})));
  const auto before = pc.vga.dac.entry;
  ASSERT_EQ(Load(0, 0, /*palette=*/false), -1);
  EXPECT_EQ(pc.vga.dac.entry, before);
  EXPECT_EQ(PixelAt(0, 0), 1);
  ASSERT_EQ(Load(0, 0), -1);
  for (int i = 0; i < 256; ++i) {
    const auto& e = pc.vga.dac.entry[i];
    ASSERT_EQ((std::vector<int>{e.r, e.g, e.b}), (std::vector<int>{i & 63, 63 - (i & 63), i / 4}))
        << i;
  }
}

// Raw pixel (col, row) of an image of this width: distinct for neighbouring rows and columns.
uint8_t Pattern(int col, int row) { return static_cast<uint8_t>(col * 3 + row * 7 + 1); }

std::string RawPixels(int width, int height) {
  std::string s;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) s.push_back(static_cast<char>(Pattern(c, r)));
  }
  return s;
}

struct GeometryCase {
  const char* name;
  const char* width;
  const char* height;
  int x, y;
  int cols, rows;  // the positions the header gives
};

class TextImageGeometryTest : public TextImageTest,
                              public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(TextImageGeometryTest, DrawsTheClippedPositionsOfEveryByte) {
  const GeometryCase& c = GetParam();
  Write(TextImageFile(c.width, c.height, 'R', RawPixels(c.cols, c.rows)));
  ASSERT_EQ(Load(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y)), -1);
  for (int y = 0; y < 409; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int col = x - c.x, row = y - c.y;
      const bool inside = col >= 0 && col < c.cols && row >= 0 && row < c.rows && y < 400;
      ASSERT_EQ(PixelAt(x, y), inside ? Pattern(col, row) : 0) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, TextImageGeometryTest,
    ::testing::Values(GeometryCase{"ExactQuadrant", "319", "199", 320, 200, 320, 200},
                      // Column 640 and row 400 are dropped, their bytes read all the same.
                      GeometryCase{"OneMoreEachWay", "320", "200", 320, 200, 321, 201},
                      GeometryCase{"RowBelowTheUpperRightQuadrant", "320", "200", 320, 0, 321, 201},
                      // 65535 is row -1 and column -3 as signed numbers: dropped, read.
                      GeometryCase{"StartingLeftOfAndAboveTheScreen", "9", "4", -3, -1, 10, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextImageTest, FileEndingEarlyGivesColour26) {
  std::string palette = Repeat(700, 9);  // 68 missing palette bytes read as 26
  Write(std::string("3\r\n1\r\nR\r\n") + palette);
  ASSERT_EQ(Load(0, 0), -1);
  EXPECT_EQ(RowAt(0, 0, 5), (std::vector<int>{26, 26, 26, 26, 0}));
  EXPECT_EQ(RowAt(0, 1, 5), (std::vector<int>{26, 26, 26, 26, 0}));
  EXPECT_EQ(pc.vga.dac.entry[187].b, 9);
  EXPECT_EQ(pc.vga.dac.entry[188].b, 26);
}

// After the end of the file every position still costs its loop step, as the show's loop
// visited each: the positions passed over are counted, not visited, and cost what visiting
// them one by one (runs off, the reference) costs.
TEST_F(TextImageTest, PositionsPassedOverAfterTheEndCostTheirStepsAsOneByOne) {
  const struct {
    const char* name;
    const char* width;
    const char* height;
    char type;
    std::string pixels;
    uint16_t x, y;
    uint64_t dropped;  // positions outside the clipping area
  } cases[] = {
      // sinn.los's place with a header of 2000 x 2000: 3.9 million positions passed over.
      {"RawAtTheUpperRightQuadrant", "2000", "2000", 'R', Repeat(100, 7), 320, 0, 2001ull * 2001 - 320 * 400},
      {"PackedFromAboveAndLeftOfTheScreen", "1500", "900", 'P', Bytes({5, 40, 6, 9}), 65000, 65000,
       1501ull * 901 - 640 * 365},
      {"RawBelowTheScreen", "700", "300", 'R', Repeat(10, 3), 0, 300, 701ull * 301 - 640 * 100},
  };
  for (const auto& c : cases) {
    Write(TextImageFile(c.width, c.height, c.type, c.pixels));
    uint64_t took[2] = {};
    for (int runs = 0; runs < 2; ++runs) {
      pc.SetRuns(runs == 1);
      const uint64_t start = pc.Now();
      ASSERT_EQ(Load(c.x, c.y), -1) << c.name;
      took[runs] = pc.Now() - start;
    }
    pc.SetRuns(true);
    EXPECT_EQ(took[1], took[0]) << c.name;
    EXPECT_GE(took[1], c.dropped * pc.StepNs()) << c.name;
  }
}

struct PackedCase {
  const char* name;
  std::string pairs;
  std::vector<std::pair<int, int>> runs;  // count, colour of row 0 of a 640-wide image
};

class TextImagePackedTest : public TextImageTest, public ::testing::WithParamInterface<PackedCase> {
};

TEST_P(TextImagePackedTest, RunCounterRuleGivesThePositionsOfEachPair) {
  const PackedCase& c = GetParam();
  Write(TextImageFile("639", "0", 'P', c.pairs));
  ASSERT_EQ(Load(0, 0), -1);
  std::vector<int> expected;
  for (auto [count, colour] : c.runs) expected.insert(expected.end(), count, colour);
  expected.resize(640, 26);  // the pairs after the end of the file
  EXPECT_EQ(RowAt(0, 0, 640), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, TextImagePackedTest,
    ::testing::Values(
        PackedCase{"First0", Bytes({1, 0, 2, 3}), {{255, 1}, {1, 2}}},
        PackedCase{"First1", Bytes({1, 1, 2, 3}), {{256, 1}, {1, 2}}},
        PackedCase{"First2", Bytes({1, 2, 2, 3}), {{1, 1}, {1, 2}}},
        PackedCase{"First3", Bytes({1, 3, 2, 3}), {{2, 1}, {1, 2}}},
        PackedCase{"First255", Bytes({1, 255, 2, 3}), {{254, 1}, {1, 2}}},
        PackedCase{"Later0", Bytes({1, 3, 2, 0, 3, 3}), {{2, 1}, {254, 2}, {1, 3}}},
        PackedCase{"Later1", Bytes({1, 3, 2, 1, 3, 3}), {{2, 1}, {255, 2}, {1, 3}}},
        PackedCase{"Later2", Bytes({1, 3, 2, 2, 3, 3}), {{2, 1}, {256, 2}, {1, 3}}},
        PackedCase{"Later3", Bytes({1, 3, 2, 3, 3, 3}), {{2, 1}, {1, 2}, {1, 3}}},
        PackedCase{"Later255", Bytes({1, 3, 2, 255, 3, 3}), {{2, 1}, {253, 2}, {1, 3}}},
        // Missing pairs read as colour 26 with count 26; a pair cut in two takes 26 as count.
        PackedCase{"PairCutByTheEnd", Bytes({1, 3, 5}), {{2, 1}, {24, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextImageTest, PackedRunsGoOnAcrossRowsAndDroppedPositionsUseThemUp) {
  // Ten positions a row from x 635: the five past the clipping area's right edge are dropped,
  // and row -1 (y 65535) is dropped whole, but each position takes its share of the run.
  Write(TextImageFile("9", "2", 'P', Bytes({1, 13, 2, 12, 3, 10, 4, 200})));
  ASSERT_EQ(Load(635, 65535), -1);
  // Row -1 takes 10 of colour 1's 12; row 0 begins with its last 2, then 10 of colour 2.
  EXPECT_EQ(RowAt(635, 0, 5), (std::vector<int>{1, 1, 2, 2, 2}));
  // Colour 2's last 2 begin row 1; colour 3 takes its other 8 positions.
  EXPECT_EQ(RowAt(635, 1, 5), (std::vector<int>{2, 2, 3, 3, 3}));
  EXPECT_EQ(PixelAt(634, 0), 0);
}

TEST_F(TextImageTest, EmptyColumnRangeStillReadsTheFirstPair) {
  Write(TextImageFile("-1", "5", 'P', Bytes({1, 3})));
  ASSERT_EQ(Load(0, 0), -1);
  EXPECT_EQ(RowAt(0, 0, 2), (std::vector<int>{0, 0}));
  EXPECT_EQ(pc.files().OpenCount(), 0);
}

struct HugeCase {
  const char* name;
  char type;
  std::string pixels;
  std::vector<int> row0;  // the first pixels; every other pixel of the clipping area is 26
};

class TextImageHugeTest : public TextImageTest, public ::testing::WithParamInterface<HugeCase> {};

TEST_P(TextImageHugeTest, HeaderClaiming32767SquaredFinishesAtOnce) {
  const HugeCase& c = GetParam();
  Write(TextImageFile("32767", "32767", c.type, c.pixels));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Load(0, 0), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  for (int y = 0; y < 409; ++y) {
    for (int x = 0; x < 640; ++x) {
      int expected = y < 400 ? 26 : 0;
      if (y == 0 && x < static_cast<int>(c.row0.size())) expected = c.row0[x];
      ASSERT_EQ(PixelAt(x, y), expected) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Huge, TextImageHugeTest,
    ::testing::Values(HugeCase{"Raw", 'R', Bytes({1, 2, 3}), {1, 2, 3}},
                      HugeCase{"Packed", 'P', Bytes({5, 4, 6, 5}), {5, 5, 5, 6, 6, 6}},
                      // A pair of colour 26 that ends as the file does.
                      HugeCase{"PackedEndingIn26", 'P', Bytes({26, 4}), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextImageTest, HugeImageBelowAndRightOfTheScreenFinishesAtOnce) {
  // Nothing of it lies in the clipping area but the first row's columns 600 to 639.
  Write(TextImageFile("30000", "30000", 'P', Bytes({5, 200})));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Load(600, 399), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(RowAt(600, 399, 40), std::vector<int>(40, 5));
  EXPECT_EQ(PixelAt(599, 399), 0);
  EXPECT_EQ(PixelAt(600, 398), 0);
}

}  // namespace
