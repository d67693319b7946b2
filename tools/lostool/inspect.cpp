/*
 * Turns the bytes of a picture file into facts and warnings without drawing it. The first byte
 * picks one of two paths: a PCX walk that takes fields at fixed offsets and counts pixels through
 * the run codes, or a text-header walk that follows a byte stream through two numbers, a type
 * byte, a palette stored by planes and the pixel data. Each reader fills an info struct, the
 * warning functions judge that struct alone, and the description prints its fields followed by the
 * same warnings. No state is kept between calls.
 */
#include "tools/lostool/inspect.h"

#include <cstdio>

#include "screen/number_token.h"
#include "tools/lostool/writers.h"

namespace lostool {
namespace {

constexpr uint8_t kEndOfFile = 26;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kPcxManufacturer = 10;
constexpr uint8_t kPcxPaletteMarker = 12;
constexpr uint32_t kPcxHeaderSize = 128;
constexpr uint32_t kPcxPaletteBlock = 769;

// Low byte first: the bytes 3F 01 give 0x013F, which is 319. Nothing is checked here, so the
// caller must know that at + 1 lies inside the string.
uint16_t Get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Text beyond 255 bytes, for instance from a very long file name, is cut off. The arguments must
// match the printf conversions, hence the unsigned and unsigned long long conversions at the
// calls.
std::string Say(const char* fmt, auto... args) {
  char line[256];
  std::snprintf(line, sizeof line, fmt, args...);
  return line;
}

// The bytes of a text file as the run time hands them out: 26 after the end.
class ByteStream {
 public:
  // Keeps a reference and no copy, so the string must outlive the stream.
  explicit ByteStream(const std::string& bytes) : bytes_(bytes) {}
  uint8_t Peek() const { return pos_ < bytes_.size() ? static_cast<uint8_t>(bytes_[pos_]) : kEndOfFile; }
  // At the end the position stays where it is, so the difference of two positions counts only
  // bytes really stored. A stored 26 returns the same value but does move the position.
  uint8_t Get() {
    const uint8_t b = Peek();
    if (pos_ < bytes_.size()) ++pos_;
    return b;
  }
  size_t pos() const { return pos_; }

 private:
  const std::string& bytes_;
  size_t pos_ = 0;
};

// One number token; false for a malformed one. An absent token is 0.
bool ReadNumber(ByteStream* in, int16_t* value, std::string* token) {
  while (in->Peek() <= 32 && in->Peek() != kEndOfFile) in->Get();
  // The skip above has to stop at 26: Peek gives 26 forever at the end of the file, and 26 is
  // below 32. A token then ends at a byte of 32 or less or after 32 bytes, and what follows stays
  // in the stream.
  token->clear();
  while (token->size() < 32 && in->Peek() > 32) token->push_back(static_cast<char>(in->Get()));
  *value = 0;
  if (token->empty()) return true;
  const std::optional<int16_t> v = screen::NumberTokenValue(*token);
  if (!v) return false;
  *value = *v;
  return true;
}

// Leaves the stream behind the line end, or in front of a 26, whether stored or standing for the
// end of the file. A line feed without a carriage return before it is passed over like any other
// byte.
void SkipLineRest(ByteStream* in) {
  while (in->Peek() != kEndOfFile) {
    if (in->Get() == kCarriageReturn) {
      if (in->Peek() == kLineFeed) in->Get();
      return;
    }
  }
}

std::string Quote(const std::string& token) {
  std::string out;
  for (char c : token) {
    const auto u = static_cast<uint8_t>(c);
    // The unsigned copy matters: bytes from 128 up could be negative as char, and here they fall
    // outside the printable range and are escaped as two hex digits.
    out += u >= 32 && u < 127 ? std::string(1, c) : Say("\\x%02X", u);
  }
  return "\"" + out + "\"";
}

}  // namespace

// Empty input counts as text, because that reader can work from no bytes at all.
Format DetectFormat(const std::string& bytes) {
  return !bytes.empty() && static_cast<uint8_t>(bytes[0]) == kPcxManufacturer ? Format::kPcx
                                                                              : Format::kText;
}

PcxInfo ReadPcxInfo(const std::string& bytes) {
  PcxInfo info;
  info.file_size = static_cast<uint32_t>(bytes.size());
  if (bytes.size() >= kPcxHeaderSize) {
    info.manufacturer = static_cast<uint8_t>(bytes[0]);
    info.version = static_cast<uint8_t>(bytes[1]);
    info.encoding = static_cast<uint8_t>(bytes[2]);
    info.bits_per_pixel = static_cast<uint8_t>(bytes[3]);
    info.left = Get16(bytes, 4);
    info.top = Get16(bytes, 6);
    info.right = Get16(bytes, 8);
    info.bottom = Get16(bytes, 10);
    info.planes = static_cast<uint8_t>(bytes[65]);
    info.bytes_per_line = Get16(bytes, 66);
    // The window's edges are inclusive, so 0 to 319 gives 320. The cast wraps: 0 to 65535 gives 0.
    info.width = static_cast<uint16_t>(info.right - info.left + 1);
    info.height = static_cast<uint16_t>(info.bottom - info.top + 1);
    info.header_ok = info.manufacturer == kPcxManufacturer && info.bits_per_pixel == 8;
  }
  // Found from the end of the file and independent of the header test, so a file with a failing
  // header still reports its palette.
  info.has_palette_block = bytes.size() >= kPcxPaletteBlock;
  if (info.has_palette_block) {
    const size_t at = bytes.size() - kPcxPaletteBlock;
    info.palette_marker = static_cast<uint8_t>(bytes[at]);
    for (size_t i = 0; i < 768; ++i) info.palette[i] = static_cast<uint8_t>(bytes[at + 1 + i]) >> 2;
  }
  // Width 0 must not reach the walk: advance takes the width off the column until the column is
  // smaller, which would then never happen.
  if (!info.header_ok || info.width == 0) return info;

  // The codes as the loader takes them; a run past a row's end goes on in the next row.
  uint32_t pos = kPcxHeaderSize, column = 0, row = 0, pending = 0;
  auto advance = [&](uint32_t n) {
    // With width 320, a run of 5 at column 318 counts as one crossing and leaves column 3 of the
    // next row. A run that ends exactly at column 320 starts a new row but is not counted.
    if (column + n > info.width) ++info.runs_across_rows;
    column += n;
    while (column >= info.width) {
      column -= info.width;
      ++row;
    }
  };
  // The limit is the whole file and not the start of the palette block, so data_end can land
  // inside that block; PcxWarnings tests for this.
  while (pos < bytes.size() && row < info.height) {
    const auto b = static_cast<uint8_t>(bytes[pos++]);
    if (pending != 0) {
      advance(pending);
      pending = 0;
    } else if (b >= 0xC0) {
      // C5 announces a run of 5, and the next byte is its colour whatever its value. C0 leaves
      // pending at 0, so the byte after it is read as a new code.
      pending = b & 63;
    } else {
      advance(1);
    }
  }
  info.data_end = pos;
  info.data_complete = row >= info.height;
  return info;
}

TextImageInfo ReadTextImageInfo(const std::string& bytes) {
  TextImageInfo info;
  info.file_size = static_cast<uint32_t>(bytes.size());
  ByteStream in(bytes);
  std::string token;
  // After a malformed number the fields that follow keep their defaults, so users of the struct
  // must test number_error first.
  if (!ReadNumber(&in, &info.width_value, &token)) {
    info.number_error = true;
    info.bad_token = token;
    return info;
  }
  const size_t after_width = in.pos();
  SkipLineRest(&in);
  {
    // Searched from the end of the width token. With CR LF the carriage return comes first and the
    // flag stays false; a line feed ahead of the first carriage return, or with none after it,
    // sets it.
    const size_t cr = bytes.find(static_cast<char>(kCarriageReturn), after_width);
    const size_t lf = bytes.find(static_cast<char>(kLineFeed), after_width);
    info.lf_only = lf != std::string::npos && (cr == std::string::npos || lf < cr);
  }
  if (!ReadNumber(&in, &info.height_value, &token)) {
    info.number_error = true;
    info.bad_token = token;
    return info;
  }
  SkipLineRest(&in);
  info.type = in.Get();
  info.packed = info.type == 'P';
  SkipLineRest(&in);
  const size_t palette_start = in.pos();
  info.palette_offset = static_cast<uint32_t>(palette_start);
  for (int plane = 0; plane < 3; ++plane) {
    for (int i = 0; i < 256; ++i) {
      // The file holds all the first intensities, then all the second, then all the third, while
      // the array keeps the three of a colour together: the byte 256 places into the palette goes
      // to palette[1].
      info.palette[i * 3 + plane] = in.Get();
      info.palette_above_63 |= info.palette[i * 3 + plane] > 63;
    }
  }
  info.palette_complete = in.pos() - palette_start == 768;
  info.data_offset = static_cast<uint32_t>(in.pos());
  info.data_present = bytes.size() - in.pos();
  // The header gives the last column and row, so 319 and 199 make 320 x 200, or 64000 positions. A
  // negative value makes none.
  const int64_t columns = info.width_value >= 0 ? info.width_value + 1 : 0;
  const int64_t rows = info.height_value >= 0 ? info.height_value + 1 : 0;
  info.positions = static_cast<uint64_t>(columns * rows);
  if (!info.packed) {
    info.data_needed = info.positions;
    return info;
  }
  // Pairs until the positions are covered; a pair read beyond the end of the file is
  // colour 26 with count 26 and covers 24 positions.
  uint64_t covered = 0, pairs = 0;
  size_t at = in.pos();
  bool first = true;
  // The second condition lets a stored pair be counted even when the header covers no positions.
  while (covered < info.positions || pairs == 0) {
    if (at + 1 >= bytes.size()) {
      // One byte is left: a colour whose count lies beyond the end and so reads as 26.
      if (at < bytes.size()) {
        covered += PackedPositions(static_cast<uint8_t>(kEndOfFile), first);
        ++pairs;
        at += 2;
        first = false;
        continue;
      }
      // Past the end the pairs are all alike, so they are divided out instead of looped over: 50
      // positions left take (50 + 23) / 24 = 3 pairs.
      const uint64_t left = info.positions > covered ? info.positions - covered : 0;
      pairs += (left + 23) / 24;
      break;
    }
    covered += PackedPositions(static_cast<uint8_t>(bytes[at + 1]), first);
    first = false;
    ++pairs;
    at += 2;
  }
  info.data_needed = pairs * 2;
  return info;
}

namespace {

std::vector<std::string> PcxWarnings(const PcxInfo& p) {
  std::vector<std::string> w;
  if (p.file_size < kPcxHeaderSize) {
    w.push_back(Say("only %u bytes, less than the 128-byte header: the header test fails and nothing is drawn",
                       p.file_size));
    return w;
  }
  if (p.manufacturer != kPcxManufacturer) {
    w.push_back(Say("manufacturer byte %u, not 10: the header test fails and nothing is drawn",
                       unsigned{p.manufacturer}));
  }
  if (p.bits_per_pixel != 8) {
    w.push_back(Say("%u bits per pixel, not 8: the header test fails and nothing is drawn",
                       unsigned{p.bits_per_pixel}));
  }
  if (!p.has_palette_block) {
    w.push_back(Say("only %u bytes, less than the 769 of a palette block: the palette read comes up short "
                       "(run-time error 100)", p.file_size));
  } else if (p.palette_marker != kPcxPaletteMarker) {
    w.push_back(Say("the byte at file size - 769 is %u, not the palette marker 12: the palette stays as it was",
                       unsigned{p.palette_marker}));
  }
  // The checks below rely on the walk through the pixel codes, which ReadPcxInfo skips when the
  // header test fails.
  if (!p.header_ok) return w;
  if (p.planes > 1) {
    w.push_back(Say("%u planes: the data is read as one plane, so each stored line becomes %u rows",
                       unsigned{p.planes}, unsigned{p.planes}));
  } else if (p.bytes_per_line > p.width) {
    // For example, 322 bytes per line at width 320 move each row 2 pixels further right.
    w.push_back(Say("%u bytes per line for a width of %u: each line's padding is drawn at the start of the "
                       "next row, so every row lands %u pixel(s) further right than the one above",
                       unsigned{p.bytes_per_line}, unsigned{p.width},
                       unsigned{p.bytes_per_line} - p.width));
  }
  if (p.runs_across_rows > 0) {
    w.push_back(Say("%u run(s) reach past the end of a row and go on in the next row", p.runs_across_rows));
  }
  if (!p.data_complete) {
    w.push_back("the pixel data ends before the last row: the rest of the picture is not drawn");
  } else if (p.has_palette_block && p.data_end > p.file_size - kPcxPaletteBlock) {
    w.push_back("the picture takes bytes of the palette block as pixel codes");
  }
  return w;
}

std::vector<std::string> TextWarnings(const TextImageInfo& t) {
  std::vector<std::string> w;
  // Tested before the number error, since a line swallowed this way can also leave a malformed
  // height, and both are then reported.
  if (t.lf_only) {
    w.push_back("line feeds alone end no line: the width line runs on to the first carriage return");
  }
  if (t.number_error) {
    w.push_back("the number token " + Quote(t.bad_token) +
                " is malformed: the loader ends with run-time error 106");
    return w;
  }
  if (t.width_value == kQuadrantWidth && t.height_value == kQuadrantHeight) {
    w.push_back("the header gives 320 and 200, not 319 and 199: the picture covers 321 x 201 positions, "
                "one column and one row more than a quadrant");
  }
  if (t.type == kCarriageReturn) {
    w.push_back("an empty type line: its carriage return is the type byte (raw data), and the skip after it "
                "runs on to the next carriage return, taking palette bytes with it");
  }
  if (!t.palette_complete) {
    w.push_back("the file ends inside the palette: the missing intensities read as 26");
  } else if (t.palette_above_63) {
    w.push_back("palette values above 63: the DAC keeps only their low six bits");
  }
  // When the palette is cut short no pixel data is left either, so that case gets the palette
  // warning alone. The comparisons come before the subtractions because the counts are unsigned.
  if (t.palette_complete && t.data_present < t.data_needed) {
    w.push_back(Say("the file ends %llu byte(s) early: the missing pixels are drawn in colour 26",
                       static_cast<unsigned long long>(t.data_needed - t.data_present)));
  } else if (t.data_present > t.data_needed) {
    w.push_back(Say("%llu byte(s) after the pixel data are ignored",
                       static_cast<unsigned long long>(t.data_present - t.data_needed)));
  }
  return w;
}

std::string TypeName(uint8_t type) {
  if (type == 'P') return "\"P\" (packed: colour and count pairs)";
  const std::string shown = type >= 32 && type < 127 ? "\"" + std::string(1, static_cast<char>(type)) + "\""
                                                      : Say("byte %u", unsigned{type});
  return shown + " (raw: one byte per pixel)";
}

}  // namespace

std::vector<std::string> PictureWarnings(const std::string& bytes) {
  return DetectFormat(bytes) == Format::kPcx ? PcxWarnings(ReadPcxInfo(bytes))
                                             : TextWarnings(ReadTextImageInfo(bytes));
}

std::vector<std::string> DescribePicture(const std::string& name, const std::string& bytes) {
  std::vector<std::string> lines;
  if (DetectFormat(bytes) == Format::kPcx) {
    const PcxInfo p = ReadPcxInfo(bytes);
    lines.push_back(Say("%s: PCX, %u bytes", name.c_str(), p.file_size));
    if (p.file_size >= kPcxHeaderSize) {
      lines.push_back(Say("  version %u, encoding %u, %u bits per pixel, %u plane(s), %u bytes per line",
                             unsigned{p.version}, unsigned{p.encoding}, unsigned{p.bits_per_pixel},
                             unsigned{p.planes}, unsigned{p.bytes_per_line}));
      lines.push_back(Say("  window %u,%u to %u,%u: %u x %u pixels", unsigned{p.left}, unsigned{p.top},
                             unsigned{p.right}, unsigned{p.bottom}, unsigned{p.width}, unsigned{p.height}));
    }
    if (p.header_ok) {
      lines.push_back(Say("  pixel data: offsets 128 to %u%s", p.data_end,
                             p.data_complete ? "" : " (incomplete)"));
    }
    if (p.has_palette_block && p.palette_marker == kPcxPaletteMarker) {
      lines.push_back(Say("  palette: marker 12 at offset %u, 256 colours shifted to 6 bits",
                             p.file_size - kPcxPaletteBlock));
    }
  } else {
    const TextImageInfo t = ReadTextImageInfo(bytes);
    lines.push_back(Say("%s: text-header image, %u bytes", name.c_str(), t.file_size));
    if (!t.number_error) {
      lines.push_back(Say("  width line %d, height line %d: %d x %d pixels", t.width_value, t.height_value,
                             t.width_value >= 0 ? t.Width() : 0, t.height_value >= 0 ? t.Height() : 0));
      lines.push_back("  type " + TypeName(t.type));
      lines.push_back(Say("  palette: 3 planes of 256 6-bit intensities at offset %u", t.palette_offset));
      lines.push_back(Say("  pixel data: %llu byte(s) from offset %u, %llu needed",
                             static_cast<unsigned long long>(t.data_present), t.data_offset,
                             static_cast<unsigned long long>(t.data_needed)));
    }
  }
  // PictureWarnings decodes the bytes again, which keeps this list the same as the one it gives
  // other callers.
  for (const std::string& warning : PictureWarnings(bytes)) lines.push_back("  warning: " + warning);
  return lines;
}

}  // namespace lostool
