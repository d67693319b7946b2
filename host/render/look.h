// How the picture looks on a host surface: plain (the frame's own pixels, scaled by whoever
// shows them) or crt (as the 14-inch VGA monitor of the show's time showed it: each of the
// 400 lines of the 70 Hz mode a beam with a darker gap to the next, a phosphor grille at the
// output's resolution, a little glow of bright pixels over darker neighbours). The crt look
// is computed here on the CPU, once for every place the picture goes: the window, the page,
// the screenshots, the recordings and the terminal's pixels get the same pixels.
//
// Invariants:
// - The crt picture is a pure function of the source lines and the output size: every row
//   renderer gives the same pixels bit for bit (they differ only in the host instructions
//   they use, all in integers), so a picture is the same on every machine and in the page.
// - An output row depends on two source lines alone (the beam of the line it lies in and of
//   the nearer neighbour); CrtPicture renders again only the rows whose lines changed since
//   the last call at the same size, and none when nothing changed.
// - The pixels are 0x00RRGGBB; the top byte is always 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "host/run/presentation.h"

namespace host {


// The look's parameters, in one place (docs/watching.md says where each comes from).
struct CrtParameters {
  // The beam's spot: a Gaussian across the line, its standard deviation in line pitches.
  double beam_sigma_lines = 0.25;
  // The brightness of a flat field against the plain picture's (before the grille's).
  double brightness = 1.0;
  // The grille's columns dark for the other two phosphors, as a share of the lit one's.
  double grille_dark = 0.70;
  // How much of a brighter neighbour's excess a pixel takes as glow, each side.
  double glow = 0.12;
  // Below these, the output cannot show the structure: the lines without gaps below two
  // output rows a line, the grille left out below two output columns a dot of the 640-dot
  // line (four a pixel of the 320-wide graphics).
  int min_rows_per_line = 2;
  int min_columns_per_dot = 2;
};
constexpr CrtParameters kCrtParameters{};

// The 70 Hz modes show 400 lines of 640 dots: the graphics' 200 rows scanned twice, the text
// screen's 400 rows once.
constexpr int kCrtLines = 400;
constexpr int kCrtDots = 640;

// One output row's inputs, at source resolution and with the tables of its size.
struct CrtRow {
  const uint32_t* upper = nullptr;  // the two source lines of the row, 0x00RRGGBB
  const uint32_t* lower = nullptr;
  int width = 0;                    // source pixels a line
  uint16_t upper_weight = 0;        // in 1/128; upper_weight + lower_weight <= 257
  uint16_t lower_weight = 0;
  uint16_t glow = 0;                // in 1/65536 of a brighter neighbour's excess
  const uint16_t* columns = nullptr;  // the source pixel of each output column
  const uint16_t* mask = nullptr;     // 4 factors an output column (B, G, R, 0), in 1/512
  int out_width = 0;
  uint16_t* scratch = nullptr;      // 8 * (width + 2) values, the renderer's own
  uint32_t* out = nullptr;
};

using CrtRowFn = void (*)(const CrtRow& row);

struct CrtRowRenderer {
  const char* name;
  CrtRowFn render;
};

// The row renderers the host CPU can run, the reference (one by one) first.
std::span<const CrtRowRenderer> CrtRowRenderers();

// What an output size asks of each row: its lines, their weights, the columns and grille.
struct CrtLayout {
  struct RowTaps {
    uint16_t upper = 0, lower = 0;  // source lines (rows of the source)
    uint16_t upper_weight = 0, lower_weight = 0;
  };
  int src_width = 0, src_height = 0, out_width = 0, out_height = 0;
  uint16_t glow = 0;
  std::vector<RowTaps> rows;       // out_height
  std::vector<uint16_t> columns;   // out_width
  std::vector<uint16_t> mask;      // 4 * out_width
};

// The layout of a src_width x src_height source (its rows scanned 400 / src_height times
// each) at out_width x out_height.
CrtLayout MakeCrtLayout(int src_width, int src_height, int out_width, int out_height,
                        const CrtParameters& parameters = kCrtParameters);

// The crt picture of one source at one output size, kept and renewed where it changed.
class CrtPicture {
 public:
  // The rows of the output that the last Render made again: [first, last).
  struct Rows {
    int first = 0, last = 0;
    bool empty() const { return first >= last; }
  };

  // Renders src (src_width x src_height 0x00RRGGBB) at out_width x out_height: every row
  // at the first call and after a size changed, else only the rows whose lines differ from
  // the last call's. Returns the rows rendered.
  Rows Render(const uint32_t* src, int src_width, int src_height, int out_width, int out_height);
  // The same through a table of 256 colours, for an indexed frame and its palette.
  Rows RenderIndexed(const uint8_t* indices, const uint32_t* palette, int src_width, int src_height,
                     int out_width, int out_height);
  // Forgets the source, so that the next Render renders every row.
  void Forget() { source_.clear(); }

  const uint32_t* pixels() const { return pixels_.data(); }
  int width() const { return layout_.out_width; }
  int height() const { return layout_.out_height; }

 private:
  CrtLayout layout_;
  std::vector<uint32_t> source_;   // what pixels_ was rendered from; empty: nothing
  std::vector<uint32_t> converted_;
  std::vector<uint8_t> line_changed_;
  std::vector<uint16_t> scratch_;
  std::vector<uint32_t> pixels_;
};

// The whole crt picture of src at out_width x out_height, with the fastest renderer, into
// out (out_width * out_height pixels); with render given, with that one.
void RenderCrt(const uint32_t* src, int src_width, int src_height, int out_width, int out_height, uint32_t* out,
               CrtRowFn render = nullptr);

}  // namespace host
