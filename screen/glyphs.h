// The stroke font's glyph table: fixed data, one entry per distinct glyph.
//
// Invariants:
// - A glyph is an ordered list of at most six elements in cell coordinates
//   (cx to the right, cy downward from the cell's top-left corner). A stroke is drawn with
//   Line, which leaves out its end point, so most strokes end one pixel beyond the last
//   pixel that they show; the direction of a stroke matters.
// - Glyph bodies lie in columns 0 to 3 and rows 0 to 6. Only the asterisk plots column 4
//   (other strokes may end there, which leaves it out), only "," and the sharp s row 7.
// - Codes are code page 437. A lower-case letter has its capital's glyph; every code that
//   is not listed has no glyph and draws nothing.
#pragma once

#include <cstdint>
#include <span>

namespace screen {

struct GlyphElement {
  enum class Kind : uint8_t { kEnd, kStroke, kDot };
  Kind kind = Kind::kEnd;
  int8_t x1 = 0, y1 = 0;  // the stroke's start, or the dot
  int8_t x2 = 0, y2 = 0;  // the stroke's end, which Line does not plot
};

// The elements of the glyph of a code, in drawing order; empty for a code without a glyph.
std::span<const GlyphElement> GlyphOf(uint8_t code);

}  // namespace screen
