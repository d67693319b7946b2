// The glyph table of the stroke font.
#include "screen/glyphs.h"

#include <array>
#include <string_view>

namespace screen {
namespace {

using Kind = GlyphElement::Kind;

// A glyph that uses all six, such as "Bb", has no kEnd behind it, so a reader must stop at this
// bound as well.
constexpr int kMaxGlyphElements = 6;

// One shape can serve several codes: a capital and its small letter share an entry.
struct GlyphEntry {
  std::string_view codes;  // every code page 437 code that draws this glyph
  std::array<GlyphElement, kMaxGlyphElements> elements;  // drawing order, kEnd after the last
};

// Coordinates are offsets that DrawChar adds to the character's position. Line leaves out the end
// point unless it is also the start, so S(1, 0, 1, 7) lights rows 0 to 6, and swapping the ends
// would light rows 7 to 1. The casts are needed because braces reject narrowing from int
// parameters.
constexpr GlyphElement S(int x1, int y1, int x2, int y2) {
  return {Kind::kStroke, static_cast<int8_t>(x1), static_cast<int8_t>(y1), static_cast<int8_t>(x2),
          static_cast<int8_t>(y2)};
}
// Only the first point is given, which is all DrawChar reads for a dot.
constexpr GlyphElement D(int x, int y) {
  return {Kind::kDot, static_cast<int8_t>(x), static_cast<int8_t>(y)};
}

// Umlauts and the sharp s stand at their code page 437 codes.
constexpr GlyphEntry kGlyphs[] = {
    {"Aa", {S(1, 0, 0, 7), S(1, 0, 3, 0), S(3, 1, 3, 7), S(1, 3, 3, 3)}},
    {"Bb", {S(0, 0, 0, 7), S(1, 0, 3, 0), S(1, 3, 3, 3), S(1, 6, 3, 6), S(3, 1, 3, 3), S(3, 4, 3, 6)}},
    {"Cc", {S(0, 1, 0, 6), S(1, 0, 4, 0), S(1, 6, 4, 6)}},
    {"Dd", {S(0, 0, 0, 7), S(1, 0, 3, 0), S(1, 6, 3, 6), S(3, 1, 3, 6)}},
    {"Ee", {S(0, 1, 0, 6), S(1, 0, 4, 0), S(1, 3, 4, 3), S(1, 6, 4, 6)}},
    {"Ff", {S(0, 0, 0, 7), S(1, 0, 4, 0), S(1, 3, 2, 3)}},
    {"Gg", {S(0, 1, 0, 6), S(1, 0, 4, 0), S(2, 3, 3, 3), S(1, 6, 3, 6), S(3, 3, 3, 6)}},
    {"Hh", {S(0, 0, 0, 7), S(0, 3, 3, 3), S(3, 0, 3, 7)}},
    {"Ii", {S(1, 0, 1, 7)}},
    {"Jj", {S(3, 0, 3, 6), S(1, 0, 3, 0), S(0, 6, 3, 6)}},
    {"Kk", {S(0, 0, 0, 7), S(3, 0, 0, 3), S(3, 6, 0, 3)}},
    {"Ll", {S(0, 0, 0, 6), S(1, 6, 4, 6)}},
    {"Mm", {S(0, 0, 0, 7), S(0, 1, 3, 1), S(3, 0, 3, 7)}},
    {"Nn", {S(0, 0, 0, 7), D(1, 1), D(2, 2), S(3, 0, 3, 7)}},
    {"Oo", {S(1, 0, 0, 6), S(1, 0, 3, 0), S(3, 1, 3, 6), S(1, 6, 3, 6)}},
    {"Pp", {S(0, 0, 0, 7), S(1, 0, 3, 0), S(1, 3, 3, 3), S(3, 1, 3, 3)}},
    {"Qq", {S(1, 0, 0, 6), S(1, 0, 3, 0), S(3, 1, 3, 6), S(1, 6, 4, 6), D(2, 5)}},
    {"Rr", {S(0, 0, 0, 7), S(1, 0, 3, 0), S(1, 3, 3, 3), S(3, 4, 3, 7), S(3, 1, 3, 3)}},
    {"Ss", {S(1, 0, 4, 0), S(1, 0, 0, 3), S(0, 3, 4, 3), S(3, 4, 3, 6), S(0, 6, 3, 6)}},
    {"Tt", {S(1, 0, 1, 7), S(0, 0, 3, 0)}},
    {"Uu", {S(0, 0, 0, 6), S(3, 0, 3, 6), S(1, 6, 3, 6)}},
    {"Vv", {S(0, 0, 0, 5), S(3, 0, 3, 5), S(1, 4, 1, 7), S(2, 4, 2, 7)}},
    {"Ww", {S(0, 0, 0, 7), S(0, 5, 3, 5), S(3, 0, 3, 7)}},
    {"Xx", {S(0, 1, 3, 7), S(3, 1, 0, 7), D(0, 0), D(3, 0)}},
    {"Yy", {S(0, 0, 0, 2), S(3, 0, 3, 2), S(1, 2, 3, 2), S(0, 5, 0, 7), S(1, 3, 1, 5)}},
    {"Zz", {S(0, 0, 3, 0), S(3, 0, 3, 2), S(2, 2, 2, 3), S(1, 3, 1, 4), S(0, 4, 0, 6), S(0, 6, 4, 6)}},
    {"\x8E\x84", {S(1, 1, 0, 7), S(1, 1, 3, 1), S(3, 2, 3, 7), S(1, 3, 3, 3), D(0, 0), D(3, 0)}},
    {"\x99\x94", {S(0, 2, 0, 6), S(1, 1, 3, 1), S(3, 2, 3, 6), S(1, 6, 3, 6), D(0, 0), D(3, 0)}},
    {"\x9A\x81", {S(0, 2, 0, 6), S(3, 2, 3, 6), S(1, 6, 3, 6), D(0, 0), D(3, 0)}},
    {"\xE1", {S(0, 1, 0, 8), S(1, 0, 3, 0), S(1, 3, 3, 3), S(1, 6, 3, 6), S(3, 1, 3, 3), S(3, 4, 3, 6)}},
    {"0", {S(0, 0, 0, 7), S(0, 0, 3, 0), S(3, 0, 3, 7), S(0, 6, 3, 6)}},
    {"1", {S(3, 0, 3, 7)}},
    {"2", {S(0, 0, 4, 0), S(3, 0, 3, 3), S(0, 3, 4, 3), S(0, 4, 0, 6), S(0, 6, 4, 6)}},
    {"3", {S(3, 0, 3, 7), S(0, 0, 4, 0), S(0, 3, 4, 3), S(0, 6, 4, 6)}},
    {"4", {S(3, 0, 3, 7), S(0, 3, 4, 3), S(0, 0, 0, 3)}},
    {"5", {S(0, 0, 4, 0), S(0, 0, 0, 3), S(0, 3, 4, 3), S(3, 4, 3, 6), S(0, 6, 4, 6)}},
    {"6", {S(0, 0, 4, 0), S(0, 0, 0, 3), S(0, 3, 4, 3), S(3, 4, 3, 6), S(0, 6, 4, 6), S(0, 4, 0, 6)}},
    {"7", {S(3, 0, 3, 7), S(0, 0, 4, 0), S(0, 0, 0, 3)}},
    {"8", {S(3, 0, 3, 7), S(0, 0, 4, 0), S(0, 3, 4, 3), S(0, 6, 4, 6), S(0, 0, 0, 7)}},
    {"9", {S(3, 0, 3, 7), S(0, 0, 4, 0), S(0, 3, 4, 3), S(0, 0, 0, 3)}},
    {".", {D(1, 6)}},
    {",", {S(2, 5, 0, 8)}},
    {"-", {S(0, 3, 4, 3)}},
    {":", {D(1, 4), D(1, 2)}},
    {"!", {D(1, 6), S(1, 0, 1, 5)}},
    {"?", {D(0, 1), S(1, 0, 3, 0), S(3, 1, 3, 3), D(2, 3), D(1, 4), D(1, 6)}},
    {"\\", {S(0, 2, 3, 6)}},
    {"*", {S(0, 1, 4, 6), S(4, 1, 0, 6)}},
};

// Must differ from every index into kGlyphs, so the table can hold at most 255 entries.
constexpr uint8_t kNoGlyph = 0xFF;

// Turns the table around at compile time, from glyph to codes into code to glyph, so that drawing
// needs no search.
constexpr std::array<uint8_t, 256> kGlyphIndex = [] {
  std::array<uint8_t, 256> index{};
  // Index 0 is the glyph of "Aa"; without this fill every unlisted code would draw an A.
  index.fill(kNoGlyph);
  for (size_t g = 0; g < std::size(kGlyphs); ++g) {
    // Where char is signed, \x8E is negative; the cast turns it into 142 before it is used as an
    // index. A code listed twice would silently keep the later glyph, which the assertions below
    // rule out.
    for (char c : kGlyphs[g].codes) index[static_cast<uint8_t>(c)] = static_cast<uint8_t>(g);
  }
  return index;
}();

constexpr std::array<uint8_t, std::size(kGlyphs)> kElementCount = [] {
  std::array<uint8_t, std::size(kGlyphs)> count{};
  for (size_t g = 0; g < std::size(kGlyphs); ++g) {
    // The bound is tested first, so a full glyph is never read past its sixth element.
    while (count[g] < kMaxGlyphElements && kGlyphs[g].elements[count[g]].kind != Kind::kEnd) {
      ++count[g];
    }
  }
  return count;
}();

// Counts distinct codes, since a repeated one fills a single slot of the index.
constexpr size_t CodesWithGlyphs() {
  size_t n = 0;
  for (uint8_t g : kGlyphIndex) n += g != kNoGlyph;
  return n;
}

// Counts every listing, repeats included. Listing one of the present codes again would give 78
// here and still 77 above, and the build would stop.
constexpr size_t CodesListed() {
  size_t n = 0;
  for (const GlyphEntry& e : kGlyphs) n += e.codes.size();
  return n;
}

// Adding a glyph or a code means raising these totals too.
static_assert(std::size(kGlyphs) == 48);
static_assert(CodesListed() == 77 && CodesWithGlyphs() == 77, "a code is listed twice");

}  // namespace

// Codes without a glyph, the space among them, give an empty span: DrawChar then draws nothing
// while DrawText still advances. The span points into the constant table, so it stays valid for
// the whole run of the program.
std::span<const GlyphElement> GlyphOf(uint8_t code) {
  const uint8_t g = kGlyphIndex[code];
  if (g == kNoGlyph) return {};
  // The count cuts off the unused elements, which matters because DrawChar treats everything that
  // is not a dot as a stroke. Both 'A' and 'a' give glyph 0 with 4 elements.
  return {kGlyphs[g].elements.data(), kElementCount[g]};
}

}  // namespace screen
