/*
 * Converts between code page 437 bytes and Unicode through one table for the upper half, the lower
 * half mapping to itself. The strict UTF-8 decoder also serves the escaping of text for messages,
 * which relies on its zero return to find bytes that belong to no character.
 */
#include "host/text/cp437.h"

#include <array>
#include <cstdio>

namespace host {
namespace {

// Code points of bytes 80h to FFh.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Three bytes are the longest form needed, as the table holds 16-bit values: U+2588 becomes E2 96
// 88.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The unsigned loop variable keeps bytes from 80h up positive, so that subtracting 80h gives a
  // valid index.
  for (unsigned char b : text) AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kHigh[b - 0x80]});
  return out;
}

std::optional<uint8_t> Cp437FromCodePoint(char32_t c) {
  if (c < 0x80) return static_cast<uint8_t>(c);
  // The index is the byte less 80h: U+00E9 is found at 2 and gives 82h.
  for (size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == c) return static_cast<uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

size_t DecodeUtf8(std::string_view s, char32_t* c) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    *c = b0;
    return 1;
  }
  // The lead byte tells the length; a continuation byte (80h to BFh) cannot start a character and
  // gives 0.
  size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || b0 >= 0xF8 || s.size() < n) return 0;
  // The mask drops the length bits: 1Fh, 0Fh or 07h for two, three or four bytes.
  char32_t v = b0 & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    v = v << 6 | (b & 0x3F);
  }
  // The shortest form only; no surrogates, nothing past U+10FFFF.
  constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Indexed by length: C0 80 decodes to 0, below the 80h that two bytes need. On failure *c is
  // left unwritten.
  if (v < kLeast[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *c = v;
  return n;
}

std::string PrintableText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c = 0;
    // A malformed sequence costs one byte and decoding resumes at the next, so a good character
    // after it survives and the loop always advances.
    const size_t n = DecodeUtf8(s.substr(i), &c);
    if (n == 0 || c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      // All of a character's bytes, so that no lone byte of it is left to be misread.
      const size_t bytes = n == 0 ? 1 : n;
      for (size_t b = 0; b < bytes; ++b) {
        char escaped[8];
        // The cast stops a negative char from printing as FFFFFFxx; U+0085 comes out as \xC2\x85.
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(s[i + b]));
        out += escaped;
      }
      i += bytes;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace host
