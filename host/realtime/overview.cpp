#include "host/realtime/overview.h"

#include <algorithm>
#include <cstring>

#include "host/files/dump.h"
#include "host/render/pixel_rows.h"
#include "platform/vga/registers.h"

namespace host {
namespace {

// Where the parts lie on the canvas.
constexpr int kMapX = 16, kMapY = 26;        // the 640 x 409 virtual screen
// 680 leaves a gap of 24 after the map (16 + 640), and the view ends at 1000, 16 short of the
// canvas's width as on the left; 226 is kMapY + 200.
constexpr int kViewX = 680, kViewY = 226;    // the 320 x 200 view, level with the lower half
constexpr int kViewW = platform::vga::kFrameWidth, kViewH = platform::vga::kFrameHeight;

constexpr uint32_t kBackground = 0x15171C;
constexpr uint32_t kFrame = 0x3A3F4A;
constexpr uint32_t kLabel = 0x9AA3B5;
constexpr uint32_t kName = 0xE8ECF4;
constexpr uint32_t kOutline = 0xFFD23C;
constexpr uint32_t kOutlineShade = 0x000000;

// A 5 x 7 font for the labels: each glyph is 7 rows of 5 bits, the top bit at the left.
struct Glyph {
  char c;
  std::array<uint8_t, 7> rows;
};
// The first row of A, 0x0E, is 01110: the three middle columns. A character without an entry, such
// as the space, draws nothing but still takes its cell.
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
};

// Draws into the caller's pixels, which must already be kWidth x kHeight: Put checks coordinates
// against those constants, not against the vector's size. What falls outside is cut off, so a long
// picture name may run past the edge.
class Canvas {
 public:
  explicit Canvas(std::vector<uint32_t>* px) : px_(*px) {}
  void Put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < Overview::kWidth && y < Overview::kHeight) px_[y * Overview::kWidth + x] = c;
  }
  void Fill(int x, int y, int w, int h, uint32_t c) {
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) Put(x + i, y + j, c);
    }
  }
  // A frame of the given thickness just outside the rectangle.
  void Frame(int x, int y, int w, int h, int t, uint32_t c) {
    // The top and bottom bars are 2 * t longer than the rectangle and so take in the corners; the
    // side bars need only its height.
    Fill(x - t, y - t, w + 2 * t, t, c);
    Fill(x - t, y + h, w + 2 * t, t, c);
    Fill(x - t, y, t, h, c);
    Fill(x + w, y, t, h, c);
  }
  // Text in the 5 x 7 font, letters in upper case, a column of space between glyphs.
  int Text(int x, int y, const std::string& text, uint32_t c) {
    for (char ch : text) {
      const char up = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
      for (const Glyph& g : kFont) {
        if (g.c != up) continue;
        for (int row = 0; row < 7; ++row) {
          for (int col = 0; col < 5; ++col) {
            if (g.rows[row] & (0x10 >> col)) Put(x + col, y + row, c);
          }
        }
      }
      // Five columns and one of space: the ten characters of "upper-left" starting at 18 return
      // 78, where the next text can go on.
      x += 6;
    }
    return x;
  }

 private:
  std::vector<uint32_t>& px_;
};

// The program's step that clears the quadrants, after the closing transition.
constexpr int kClearedStep = 16;

const char* const kQuadrantNames[4] = {"upper-left", "upper-right", "lower-left", "lower-right"};

}  // namespace

void OverviewState::OnEvent(const platform::Event& event) {
  if (event.kind == platform::Event::Kind::kView) {
    view_x = event.a;
    view_y = event.b;
  } else if (event.kind == platform::Event::Kind::kPicture) {
    const int quadrant = QuadrantAt(event.a, event.b);
    if (quadrant >= 0) pictures[quadrant] = event.text;
  } else if (event.kind == platform::Event::Kind::kOpen) {
    pictures[0] = pictures[2];  // copied pixel by pixel from the lower-left quadrant
  } else if (event.kind == platform::Event::Kind::kClose) {
    pictures[2].clear();  // wiped to colour 0 (one transition writes the upper-left as well)
    if (event.text == "CloseDiagonals") pictures[0].clear();
  } else if (event.kind == platform::Event::Kind::kStage && event.a == kClearedStep) {
    pictures = {};
  }
}

int OverviewLayerWidth(int width) {
  // A layer width pixels wide covers the view's kFrameWidth pixels; at the same scale the
  // overview's kHeight rows, kFrameHeight of the view's, are as wide as this.
  const int64_t num = int64_t{width} * Overview::kWidth * platform::vga::kFrameHeight;
  const int64_t den = int64_t{platform::vga::kFrameWidth} * Overview::kHeight;
  return static_cast<int>((2 * num + den) / (2 * den));
}

void WidenLayerForOverview(const uint32_t* layer, int width, int height, std::vector<uint32_t>* wide) {
  const int wide_width = OverviewLayerWidth(width);
  wide->assign(static_cast<size_t>(wide_width) * height, 0);
  for (int y = 0; y < height; ++y) {
    std::memcpy(wide->data() + static_cast<size_t>(y) * wide_width, layer + static_cast<size_t>(y) * width,
                static_cast<size_t>(width) * sizeof *layer);
  }
}

int QuadrantAt(int x, int y) {
  // Rows 400 to 408 of the virtual screen lie in no quadrant. Callers test for -1 before they use
  // the result as an index into four entries.
  if (x < 0 || x >= 640 || y < 0 || y >= 400) return -1;
  // Bit 1 is the lower half and bit 0 the right one: (320, 200) gives 2 + 1 = 3.
  return (y >= 200 ? 2 : 0) + (x >= 320 ? 1 : 0);
}

bool Overview::Take(const platform::Machine& m, const OverviewState& state) {
  const auto& memory = m.vga.Memory();
  const auto& dac = m.vga.dac.xrgb;
  const size_t size = static_cast<size_t>(kVirtualWidth) * kVirtualHeight;
  // taken_ must be tested first: before the first Take the stored pixels and palette are empty,
  // and the comparisons would read past them. The small state comes before the 261,760 bytes of
  // the screen.
  if (taken_ && state == state_ && std::memcmp(virtual_screen_.pixels.data(), memory.data(), size) == 0 &&
      std::equal(dac.begin(), dac.end(), virtual_screen_.palette.begin())) {
    return false;
  }
  virtual_screen_.width = kVirtualWidth;
  virtual_screen_.height = kVirtualHeight;
  virtual_screen_.pixels.assign(memory.begin(), memory.begin() + size);
  virtual_screen_.palette.assign(dac.begin(), dac.end());
  state_ = state;
  taken_ = true;
  return true;
}

// vs must hold width x height pixels and fit on the canvas from (kMapX, kMapY), since its rows are
// written without Put's clipping. view needs kViewW x kViewH pixels unless view_blank is set, when
// it is not read.
void Overview::Compose(const IndexedImage& vs, const uint32_t* view, bool view_blank,
                       const OverviewState& state, std::vector<uint32_t>* canvas) const {
  canvas->assign(static_cast<size_t>(kWidth) * kHeight, kBackground);
  Canvas c(canvas);
  // The virtual screen, pixel for pixel; indices past its palette are black.
  uint32_t table[256] = {};
  // The limit of 256 keeps a longer palette inside the table, and a byte index can't reach past it
  // either.
  std::copy_n(vs.palette.begin(), std::min<size_t>(vs.palette.size(), 256), table);
  for (int y = 0; y < vs.height; ++y) {
    uint32_t* row = canvas->data() + static_cast<size_t>(kMapY + y) * kWidth + kMapX;
    ConvertPixels(vs.pixels.data() + static_cast<size_t>(y) * vs.width, table, row, static_cast<size_t>(vs.width));
  }
  c.Frame(kMapX, kMapY, vs.width, vs.height, 1, kFrame);
  // Marks where the quadrants meet, outside the picture.
  c.Fill(kMapX + 320, kMapY - 6, 1, 5, kLabel);
  c.Fill(kMapX + 320, kMapY + vs.height + 1, 1, 5, kLabel);
  c.Fill(kMapX - 6, kMapY + 200, 5, 1, kLabel);
  c.Fill(kMapX + vs.width + 1, kMapY + 200, 5, 1, kLabel);
  // Row 400 ends the lower quadrants; this dimmer mark sets off the nine rows below them.
  c.Fill(kMapX - 6, kMapY + 400, 5, 1, kFrame);
  // The quadrants' names with their pictures: the upper ones above, the lower ones below.
  for (int q = 0; q < 4; ++q) {
    // For q = 3 this gives x = 16 + 320 + 2 = 338 and y = 26 + 409 + 5 = 440.
    const int x = kMapX + (q % 2) * 320 + 2;
    const int y = q < 2 ? kMapY - 12 : kMapY + vs.height + 5;
    const int end = c.Text(x, y, kQuadrantNames[q], kLabel);
    if (!state.pictures[q].empty()) c.Text(end + 6, y, state.pictures[q], kName);
  }
  // The displayed window, outlined outside its pixels: the window wraps at the end of
  // video memory as the display does, so only its part on the virtual screen is outlined.
  const int wx = state.view_x, wy = state.view_y;
  // A window at x 500 has min(320, 640 - 500) = 140 columns on the map. One that starts past the
  // edge gives zero or less and gets no outline.
  const int ow = std::min(kViewW, vs.width - wx), oh = std::min(kViewH, vs.height - wy);
  if (ow > 0 && oh > 0) {
    // The dark frame goes first: the bright one covers its inner two pixels and leaves a dark rim
    // of one, which sets the outline off from a bright picture.
    c.Frame(kMapX + wx, kMapY + wy, ow, oh, 3, kOutlineShade);
    c.Frame(kMapX + wx, kMapY + wy, ow, oh, 2, kOutline);
  }
  // The view as the display shows it.
  for (int y = 0; y < kViewH; ++y) {
    uint32_t* row = canvas->data() + static_cast<size_t>(kViewY + y) * kWidth + kViewX;
    if (view_blank) {
      std::memset(row, 0, kViewW * sizeof *row);
    } else {
      std::memcpy(row, view + static_cast<size_t>(y) * kViewW, kViewW * sizeof *row);
    }
  }
  c.Frame(kViewX, kViewY, kViewW, kViewH, 2, kOutline);
  c.Text(kViewX, kViewY - 24, "view", kLabel);
  const int q = QuadrantAt(wx, wy);
  std::string where = std::to_string(wx) + "," + std::to_string(wy);
  // The name appears only when the window sits exactly on a quadrant: "320,200 (lower-right)", but
  // plain "321,200". At 0,400 both remainders are zero too, so q must be tested.
  if (q >= 0 && wx % 320 == 0 && wy % 200 == 0) where += " (" + std::string(kQuadrantNames[q]) + ")";
  c.Text(kViewX + 30, kViewY - 24, where, kName);
  c.Text(kViewX, kViewY + kViewH + 10, "ctrl+f2: back to the view", kFrame + 0x202020);
}

}  // namespace host
