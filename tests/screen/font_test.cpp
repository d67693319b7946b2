/*
 * Checks line and glyph drawing by recording the bus while the screen object draws and turning the
 * video writes back into pixel coordinates. Plotted does the decoding and keeps the drawing order,
 * which the line tests compare directly. The glyph tests pass its result through InCell, which
 * makes it relative to the cell and drops the order, and compare it with pictures made by
 * FromPicture or with other glyphs. Decoding assumes 160 bytes per row, a virtual width of 640.
 * Where the final colour matters, the tests read the pixels back instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/vga/registers.h"
#include "tests/support/test_machine.h"

namespace {

using platform::BusOp;
using screen::Screen;
using testing_support::MachineTest;
using testing_support::PixelAt;

using Point = std::pair<int, int>;

// The pixels that a drawing plots, in the order of its video writes, decoded from the bus:
// each write goes to the planes that the last Map Mask selected (one plane for PutPixel).
std::vector<Point> Plotted(const std::function<void()>& draw) {
  std::vector<BusOp> log;
  platform::pc.LogBus(&log);
  draw();
  platform::pc.LogBus(nullptr);
  std::vector<Point> out;
  // Index and data go through different ports, so the selected index has to be remembered to tell
  // a Map Mask value from data for another sequencer register.
  uint8_t sequencer_index = 0;
  uint8_t mask = 0;
  for (const BusOp& op : log) {
    if (op.kind == BusOp::Kind::kOut && op.address == platform::vga::kSequencerIndex) {
      sequencer_index = op.value;
    } else if (op.kind == BusOp::Kind::kOut && op.address == platform::vga::kSequencerData &&
               sequencer_index == platform::vga::kMapMask) {
      mask = op.value;
    } else if (op.kind == BusOp::Kind::kWrite) {
      EXPECT_EQ(__builtin_popcount(mask), 1) << "a glyph pixel is one plane's byte";
      // The number of trailing zero bits is the plane: mask 04h gives plane 2. This needs exactly
      // one bit set, which the check above demands.
      const int plane = __builtin_ctz(mask);
      // One byte offset covers four neighbouring pixels, one in each plane. Offset 321 with plane
      // 2 is column 321 % 160 * 4 + 2 = 6 of row 2.
      out.push_back({op.address % 160 * 4 + plane, op.address / 160});
    }
  }
  return out;
}

// Pixels relative to a cell corner, as a set.
std::set<Point> InCell(const std::vector<Point>& pixels, int x, int y) {
  // As a set, a pixel where two strokes meet counts once, however often it was plotted.
  std::set<Point> out;
  for (auto [px, py] : pixels) out.insert({px - x, py - y});
  return out;
}

// Rows of '#' and '.' over columns 0 to 4 of a cell.
std::set<Point> FromPicture(const std::vector<std::string>& rows) {
  // Only '#' adds a point, so rows may differ in length and trailing empty rows may be left out of
  // a picture.
  std::set<Point> out;
  for (int cy = 0; cy < static_cast<int>(rows.size()); ++cy) {
    for (int cx = 0; cx < static_cast<int>(rows[cy].size()); ++cx) {
      if (rows[cy][cx] == '#') out.insert({cx, cy});
    }
  }
  return out;
}

// The cell lies away from the screen's edges, so a pixel plotted left of it or above it shows up
// as a negative coordinate instead of wrapping.
constexpr int kCellX = 40;
constexpr int kCellY = 20;

// The pixels come from the writes and not from memory, so glyphs drawn earlier in the same cell do
// not mix into the result.
std::set<Point> GlyphPixels(uint8_t code) {
  return InCell(Plotted([&] { Screen.DrawChar(kCellX, kCellY, 15, code); }), kCellX, kCellY);
}

// Coordinates are ints so that a case can say -1; the call converts it to 65535.
struct LineCase {
  int x1, y1, x2, y2;
  std::vector<Point> pixels;  // in plotting order
};
// GoogleTest finds this overload by the argument's type and uses it to name the case in failure
// messages.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
}

class FontTest : public MachineTest {};

class LineTest : public MachineTest, public ::testing::WithParamInterface<LineCase> {};

// The line first takes min(|dx|, |dy|) diagonal steps, then goes straight along the longer axis.
// From (0, 0) to (3, 7) it reaches (3, 3) diagonally and then runs down to (3, 6).
TEST_P(LineTest, PlotsTheDiagonalThenTheStraightPathWithoutTheEndPoint) {
  const LineCase& c = GetParam();
  const auto plotted = Plotted([&] {
    Screen.Line(static_cast<uint16_t>(c.x1), static_cast<uint16_t>(c.y1), static_cast<uint16_t>(c.x2),
                static_cast<uint16_t>(c.y2), 9);
  });
  EXPECT_EQ(plotted, c.pixels);
  for (auto [x, y] : c.pixels) EXPECT_EQ(PixelAt(x, y), 9);
}

// A segment gives max(|dx|, |dy|) points, except for the one of zero length, which still plots its
// start.
INSTANTIATE_TEST_SUITE_P(
    Segments, LineTest,
    ::testing::Values(
        LineCase{0, 0, 0, 0, {{0, 0}}},
        LineCase{0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        LineCase{0, 0, 3, 7, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}}},
        LineCase{3, 7, 0, 0, {{3, 7}, {2, 6}, {1, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}}},
        LineCase{5, 5, 7, 0, {{5, 5}, {6, 4}, {7, 3}, {7, 2}, {7, 1}}},
        LineCase{20, 9, 14, 11, {{20, 9}, {19, 10}, {18, 11}, {17, 11}, {16, 11}, {15, 11}}},
        // The comparisons are signed: toward x = -1 the line stops after x = 0 instead of
        // climbing through the whole 16-bit range.
        LineCase{1, 10, -1, 10, {{1, 10}, {0, 10}}}));

TEST_F(FontTest, CapitalAndSmallLetterDrawTheSameSixteenPixels) {
  const auto capital = GlyphPixels('A');
  EXPECT_EQ(capital, FromPicture({".##.", "#..#", "#..#", "####", "#..#", "#..#", "#..#"}));
  EXPECT_EQ(capital.size(), 16u);
  EXPECT_EQ(GlyphPixels('a'), capital);
}

TEST_F(FontTest, EverySmallLetterAndUmlautDrawsItsCapitalsGlyph) {
  // Small and capital umlauts of code page 437. Their distances are 10, 5 and 25, so they need a
  // table where the plain letters are always 32 apart.
  const std::vector<std::pair<uint8_t, uint8_t>> pairs = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}};
  for (uint8_t c = 'A'; c <= 'Z'; ++c) {
    EXPECT_EQ(GlyphPixels(static_cast<uint8_t>(c + 32)), GlyphPixels(c)) << c;
    // Two glyphs that draw nothing would also compare equal, so emptiness is ruled out separately.
    EXPECT_FALSE(GlyphPixels(c).empty()) << c;
  }
  for (auto [small, capital] : pairs) {
    EXPECT_EQ(GlyphPixels(small), GlyphPixels(capital)) << int{small};
    EXPECT_FALSE(GlyphPixels(small).empty());
  }
}

struct GlyphCase {
  uint8_t code;
  std::vector<std::string> picture;  // rows from 0, columns from 0
};
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << "code " << int{c.code}; }

class GlyphTest : public MachineTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(GlyphTest, DrawsItsStrokesAndDots) {
  EXPECT_EQ(GlyphPixels(GetParam().code), FromPicture(GetParam().picture));
}

// The pictures include the extremes of the cell: '*' reaches column 4, and ',' and E1h go down to
// row 7.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, GlyphTest,
    ::testing::Values(
        GlyphCase{'0', {"####", "#..#", "#..#", "#..#", "#..#", "#..#", "####"}},
        GlyphCase{',', {".....", ".....", ".....", ".....", ".....", "..#..", ".#...", "#...."}},
        GlyphCase{0xE1, {".##.", "#..#", "#..#", "###.", "#..#", "#..#", "###.", "#..."}},
        GlyphCase{'*', {".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
        GlyphCase{0x81, {"#..#", "....", "#..#", "#..#", "#..#", "#..#", ".##."}},
        GlyphCase{'N', {"#..#", "##.#", "#.##", "#..#", "#..#", "#..#", "#..#"}},
        GlyphCase{'?', {".##.", "#..#", "...#", "..#.", ".#..", "....", ".#.."}},
        GlyphCase{'K', {"#..#", "#.#.", "##..", "#...", "##..", "#.#.", "#..#"}},
        GlyphCase{'8', {"####", "#..#", "#..#", "####", "#..#", "#..#", "####"}}));

// Besides both ends of the code range, the list takes direct neighbours of codes that do draw: '['
// follows 'Z', 80h precedes 81h and 8Fh follows 8Eh.
TEST_F(FontTest, CodesWithoutAGlyphDrawNothing) {
  for (uint8_t code : {uint8_t{' '}, uint8_t{0x03}, uint8_t{0x17}, uint8_t{0x00}, uint8_t{'#'},
                       uint8_t{'['}, uint8_t{0x80}, uint8_t{0x8F}, uint8_t{0xFF}}) {
    EXPECT_TRUE(GlyphPixels(code).empty()) << int{code};
  }
  int with_glyph = 0;
  for (int code = 0; code < 256; ++code) with_glyph += !GlyphPixels(static_cast<uint8_t>(code)).empty();
  // Letters, umlauts and digits make 52 + 6 + 10 = 68 of these. A glyph gained or lost at a code
  // that no other test names changes the total.
  EXPECT_EQ(with_glyph, 77);
}

// Text advances five pixels per character, so a pixel beyond column 4 would land in the next
// character's cell.
TEST_F(FontTest, GlyphsStayInsideTheirCell) {
  for (int code = 0; code < 256; ++code) {
    for (auto [cx, cy] : GlyphPixels(static_cast<uint8_t>(code))) {
      EXPECT_TRUE(cx >= 0 && cy >= 0 && cx <= 4 && cy <= 7) << code << " at " << cx << "," << cy;
      // Every glyph but '*' keeps column 4 free, which leaves a gap before the next character.
      if (cx == 4) {
        EXPECT_EQ(code, '*');
      }
      if (cy == 7) {
        EXPECT_TRUE(code == ',' || code == 0xE1) << code;
      }
    }
  }
}

TEST_F(FontTest, EveryDigitIsASubsetOfEight) {
  const auto eight = GlyphPixels('8');
  EXPECT_EQ(eight.size(), 20u);
  for (uint8_t d = '0'; d <= '9'; ++d) {
    const auto digit = GlyphPixels(d);
    EXPECT_FALSE(digit.empty()) << d;
    // std::includes needs both ranges sorted, which the sets guarantee.
    EXPECT_TRUE(std::includes(eight.begin(), eight.end(), digit.begin(), digit.end())) << d;
  }
}

// Overdrawing replaces only the pixels that the new glyph plots. An 8 has 20 pixels and a 0 has
// 18, so two pixels of each 8 keep the old colour.
TEST_F(FontTest, ZerosOverEightsLeaveTheInnerMiddleBarsUnlit) {
  Screen.DrawText(167, 367, 220, "888");
  // DrawText starts one cell to the right of 167, so the three characters stand at 172, 177 and
  // 182.
  for (int cell_x : {172, 177, 182}) {
    EXPECT_EQ(InCell(Plotted([&] { Screen.DrawChar(cell_x, 367, 220, '8'); }), cell_x, 367),
              GlyphPixels('8'));
  }
  Screen.DrawText(167, 367, 120, "000");
  std::set<Point> unlit, lit;
  for (int x = 160; x < 195; ++x) {
    for (int y = 360; y < 380; ++y) {
      if (PixelAt(x, y) == 220) unlit.insert({x, y});
      if (PixelAt(x, y) == 120) lit.insert({x, y});
    }
  }
  // These are columns 1 and 2 of row 3 in each cell, the inside of the middle bar: 172 + 1 = 173
  // and 367 + 3 = 370.
  EXPECT_EQ(unlit, (std::set<Point>{{173, 370}, {174, 370}, {178, 370}, {179, 370}, {183, 370}, {184, 370}}));
  EXPECT_EQ(lit.size(), 3 * GlyphPixels('0').size());
}

TEST_F(FontTest, TextBeginsOneCellToTheRightAndAdvancesFivePixels) {
  const auto message = Plotted([] { Screen.DrawText(98, 300, 220, std::string(23, '*')); });
  ASSERT_FALSE(message.empty());
  // Points compare by x first, so the smallest and largest point carry the leftmost and rightmost
  // column. The first cell is at 98 + 5 = 103, the 23rd at 103 + 22 * 5 = 213, and its column 4 is
  // 217.
  const auto [min_x, max_x] = std::minmax_element(message.begin(), message.end());
  EXPECT_EQ(min_x->first, 103);
  EXPECT_EQ(max_x->first, 217);
  for (auto [x, y] : message) EXPECT_TRUE(y >= 300 && y <= 307);

  // A blank moves the next character on and draws nothing itself.
  EXPECT_EQ(InCell(Plotted([] { Screen.DrawText(0, 0, 1, " 1"); }), 10, 0), GlyphPixels('1'));
  EXPECT_TRUE(Plotted([] { Screen.DrawText(98, 300, 220, ""); }).empty());
}

}  // namespace
