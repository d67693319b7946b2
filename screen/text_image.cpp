// The text-header image loader: a width line, a height line and a type line of text, a
// palette stored plane by plane, then the pixels raw or as colour and count pairs.
//
// Invariants:
// - The file is read once, front to back, one byte at a time through the run time's text
//   buffer; every byte after the end of the file reads as 26 (Ctrl+Z).
// - Every file operation is followed by the I/O check and names its own call site below.
// - Positions run in rows top to bottom, each row left to right; only those inside the
//   640 x 400 clipping area are drawn, one PutPixel each, but every position uses up its
//   byte (raw) or its share of a run (packed).
// - Where no frame event falls inside, the buffered bytes of a row (raw) or the rest of a
//   pair within a row (packed) are drawn at once, which leaves everything as the one-by-one
//   path would; no byte is read earlier or later in virtual time for it.
// - Work is bounded by the file's size plus the clipped area: once the file is exhausted
//   every later position is known to be colour 26, so the clipped part of the rest is drawn
//   and the dropped part is passed over in sums of loop steps, each ending where a frame or
//   clock event falls, whose virtual time is what one by one would take. With runs off (the
//   reference) every position is visited, the file reading 26 for each.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "platform/machine.h"
#include "screen/access_run.h"
#include "screen/number_token.h"
#include "screen/virtual_screen.h"

namespace screen {
namespace {

using platform::CallSite;
using platform::TextFile;

// Where each file operation of the loader stands in the graphics unit (segment 0002h). A
// number read also names a malformed number (error 106).
struct TextImageSites {
  CallSite open{0x0002, 0x0F1A};
  CallSite width_read{0x0002, 0x0F3C};
  CallSite width_line{0x0002, 0x0F4B};
  CallSite height_read{0x0002, 0x0F66};
  CallSite height_line{0x0002, 0x0F75};
  CallSite type_read{0x0002, 0x0F8E};
  CallSite type_line{0x0002, 0x0F9D};
  CallSite palette_read{0x0002, 0x0FC8};
  CallSite pixel_read{0x0002, 0x1034};
  CallSite first_pair_read{0x0002, 0x10A2};
  CallSite pair_read{0x0002, 0x1125};
  CallSite close{0x0002, 0x1198};
};
constexpr TextImageSites kSites;

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kEndOfFile = TextFile::kEndOfFile;
constexpr uint8_t kBlank = 32;
constexpr uint8_t kPacked = 'P';
constexpr uint32_t kMaxTokenBytes = 32;
constexpr int32_t kClipWidth = 640;
constexpr int32_t kClipHeight = 400;

// A number token as the run time's Read of an integer takes it: blanks and control bytes
// before it are passed over, the token ends before the first of them, and only the low 16
// bits of a 32-bit value are kept.
int16_t ReadNumber(TextFile& file, CallSite site) {
  file.SetReadSite(site);
  for (;;) {
    const uint8_t b = file.Peek();
    if (b == kEndOfFile) return 0;
    if (b > kBlank) break;
    file.Get();
  }
  char token[kMaxTokenBytes];
  uint32_t length = 0;
  while (length < kMaxTokenBytes && file.Peek() > kBlank) token[length++] = static_cast<char>(file.Get());
  const std::optional<int16_t> value = NumberTokenValue(std::string_view(token, length));
  if (!value) file.machine().RuntimeError(platform::kInvalidNumericFormat, site);
  return *value;
}

// Passes over the rest of a line: up to and including a carriage return and a line feed
// directly behind it. Ctrl+Z stops the skip before it.
void SkipLineRest(TextFile& file, CallSite site) {
  file.SetReadSite(site);
  for (;;) {
    const uint8_t b = file.Peek();
    if (b == kEndOfFile) return;
    file.Get();
    if (b == kCarriageReturn) {
      if (file.Peek() == kLineFeed) file.Get();
      return;
    }
  }
}

// The positions of the image and the part of them that the clipping area lets through.
struct Area {
  int32_t x0, x1, y0, y1;  // inclusive; x1 < x0 or y1 < y0 is empty
  int32_t clip_x0, clip_x1;  // the drawn columns of a row in the clipping area

  int64_t Width() const { return x1 - x0 + 1; }
  bool Empty() const { return x1 < x0 || y1 < y0; }
  bool RowDrawn(int32_t y) const { return y >= 0 && y < kClipHeight && clip_x0 <= clip_x1; }
};

// The run-counter rule of packed data, as positions per pair: the counter is an unsigned
// byte, tested for 2 after each position and decremented after the test.
uint32_t FirstRunPositions(uint8_t count) { return static_cast<uint8_t>(count - 2) + 1u; }
uint32_t LaterRunPositions(uint8_t count) { return static_cast<uint8_t>(count - 3) + 1u; }

class Drawer {
 public:
  Drawer(VirtualScreen& s, TextFile& file, const Area& area) : s_(s), pc(s.pc), file_(file), a_(area) {}

  void Raw() {
    file_.SetReadSite(kSites.pixel_read);
    for (int32_t y = a_.y0; y <= a_.y1; ++y) {
      if (!a_.RowDrawn(y)) {
        if (!SkipRawBytes(a_.x0, y, a_.Width())) return;
        continue;
      }
      if (!SkipRawBytes(a_.x0, y, a_.clip_x0 - a_.x0)) return;
      for (int32_t x = a_.clip_x0; x <= a_.clip_x1;) {
        // The bytes already buffered, as far as no frame event falls inside, at once.
        const std::span<const uint8_t> ahead = file_.Buffered();
        const uint32_t n = ahead.empty() ? 0 : s_.StepPutPixels(static_cast<uint16_t>(x), static_cast<uint16_t>(y), ahead.data(),
                                                               std::min<uint32_t>(static_cast<uint32_t>(ahead.size()), a_.clip_x1 - x + 1));
        if (n != 0) {
          file_.Skip(n);
          x += static_cast<int32_t>(n);
          continue;
        }
        pc.Step();
        s_.PutPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), file_.Get());
        ++x;
      }
      if (!SkipRawBytes(a_.clip_x1 + 1, y, a_.x1 - a_.clip_x1)) return;
    }
  }

  void Packed() {
    file_.SetReadSite(kSites.first_pair_read);
    ReadPair(FirstRunPositions);
    file_.SetReadSite(kSites.pair_read);
    if (a_.Empty()) return;
    if (Exhausted()) return FinishInColour26(a_.x0, a_.y0);
    for (int32_t y = a_.y0; y <= a_.y1; ++y) {
      if (!a_.RowDrawn(y)) {
        if (!SkipPositions(a_.x0, y, a_.Width())) return;
        continue;
      }
      if (!SkipPositions(a_.x0, y, a_.clip_x0 - a_.x0)) return;
      for (int32_t x = a_.clip_x0; x <= a_.clip_x1;) {
        // The rest of the pair within the row, as far as no frame event falls inside, at once.
        const uint32_t m = std::min<uint32_t>(run_, static_cast<uint32_t>(a_.clip_x1 - x + 1));
        uint32_t n = s_.StepPutPixels(static_cast<uint16_t>(x), static_cast<uint16_t>(y), colour_, m);
        if (n == 0) {
          pc.Step();
          s_.PutPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), colour_);
          n = 1;
        }
        x += static_cast<int32_t>(n);
        run_ -= n;
        if (run_ != 0) continue;
        ReadPair(LaterRunPositions);
        if (Exhausted()) return FinishInColour26(x, y);
      }
      if (!SkipPositions(a_.clip_x1 + 1, y, a_.x1 - a_.clip_x1)) return;
    }
  }

 private:
  void ReadPair(uint32_t (*positions)(uint8_t)) {
    colour_ = file_.Get();
    run_ = positions(file_.Get());
  }

  // From here on every pair reads as colour 26 with count 26 (one by one, the reference
  // reads them all the same).
  bool Exhausted() { return pc.RunsAllowed() && colour_ == kEndOfFile && file_.AtEnd(); }

  // Dropped raw positions from (x, y) on; false when the file ran out and the rest of the
  // image was finished.
  bool SkipRawBytes(int32_t x, int32_t y, int64_t count) {
    for (int64_t i = 0; i < count;) {
      // Buffered bytes, as far as no frame event falls inside, their steps in one sum.
      AccessRun steps(s_, RunOf::kSteps);
      const uint64_t n = std::min<uint64_t>({static_cast<uint64_t>(count - i), file_.Buffered().size(), steps.Available()});
      if (n != 0) {
        steps.Take(static_cast<uint32_t>(n));
        steps.Flush();
        file_.Skip(static_cast<uint32_t>(n));
        i += static_cast<int64_t>(n);
        continue;
      }
      if (file_.AtEnd() && pc.RunsAllowed()) {
        FinishInColour26(static_cast<int32_t>(x + i), y);
        return false;
      }
      pc.Step();
      file_.Get();
      ++i;
    }
    return true;
  }

  // Dropped packed positions from (x, y) on use up runs without a step for each.
  bool SkipPositions(int32_t x, int32_t y, int64_t count) {
    while (count > 0) {
      const uint32_t taken = static_cast<uint32_t>(std::min<int64_t>(count, run_));
      pc.Spend(uint64_t{pc.profile().loop_ns} * taken);
      count -= taken;
      x += static_cast<int32_t>(taken);
      run_ -= taken;
      if (run_ == 0) {
        ReadPair(LaterRunPositions);
        if (Exhausted()) {
          FinishInColour26(x, y);
          return false;
        }
      }
    }
    return true;
  }

  // Every position from (x, y) to the end of the image is colour 26: the clipped ones are
  // drawn, and each dropped one costs its loop step as one by one, where nothing is left to
  // read for it; the dropped ones are counted, not visited, rows outside the clipping area
  // in one sum.
  void FinishInColour26(int32_t x, int32_t y) {
    if (x > a_.x1) {
      x = a_.x0;
      ++y;
    }
    if (y > a_.y1) return;
    const int64_t width = a_.Width();
    // The positions of rows first to last, the first of them from column `from` on.
    const auto positions = [&](int32_t first, int32_t last, int32_t from) -> uint64_t {
      if (last < first) return 0;
      return static_cast<uint64_t>(a_.x1 - from + 1) + static_cast<uint64_t>(last - first) * static_cast<uint64_t>(width);
    };
    uint64_t dropped = 0;
    int32_t row = y;
    int32_t from = x;
    // Rows above the clipping area.
    if (row < 0) {
      const int32_t last = std::min(a_.y1, -1);
      dropped += positions(row, last, from);
      row = last + 1;
      from = a_.x0;
    }
    for (; row <= std::min(a_.y1, kClipHeight - 1); ++row, from = a_.x0) {
      if (!a_.RowDrawn(row)) {
        dropped += positions(row, row, from);
        continue;
      }
      if (from < a_.clip_x0) dropped += static_cast<uint64_t>(a_.clip_x0 - from);
      const int32_t first = std::max(from, a_.clip_x0);
      if (first <= a_.clip_x1) {
        ChargeSteps(dropped);
        dropped = 0;
      }
      for (int32_t col = first; col <= a_.clip_x1;) {
        uint32_t n = s_.StepPutPixels(static_cast<uint16_t>(col), static_cast<uint16_t>(row), kEndOfFile,
                                      static_cast<uint32_t>(a_.clip_x1 - col + 1));
        if (n == 0) {
          pc.Step();
          s_.PutPixel(static_cast<uint16_t>(col), static_cast<uint16_t>(row), kEndOfFile);
          n = 1;
        }
        col += static_cast<int32_t>(n);
      }
      const int32_t after = std::max(from, a_.clip_x1 + 1);
      if (after <= a_.x1) dropped += static_cast<uint64_t>(a_.x1 - after + 1);
    }
    // Rows below it.
    dropped += positions(row, a_.y1, from);
    ChargeSteps(dropped);
  }

  // Positions passed over, a loop step each: in sums that end at each event the steps reach,
  // so that frames and keys come at the times one by one would give them.
  void ChargeSteps(uint64_t count) {
    const uint64_t step = pc.StepNs();
    if (step == 0) return;
    while (count > 0) {
      const uint64_t before = pc.TimeBeforeEvent();
      if (before == 0) {
        pc.Step();
        --count;
        continue;
      }
      const uint64_t n = std::min(count, before / step + 1);
      pc.Spend(n * step);
      count -= n;
    }
  }

  VirtualScreen& s_;
  platform::Machine& pc;
  TextFile& file_;
  const Area& a_;
  uint8_t colour_ = 0;
  uint32_t run_ = 0;  // positions left in the current pair, 1 to 256
};

void Load(VirtualScreen& s, std::string_view file_name, uint16_t x, uint16_t y,
          bool set_palette) {
  platform::Machine& pc = s.pc;
  TextFile file(pc, file_name, kSites.open, kSites.width_read);
  const int16_t width = ReadNumber(file, kSites.width_read);
  SkipLineRest(file, kSites.width_line);
  const int16_t height = ReadNumber(file, kSites.height_read);
  SkipLineRest(file, kSites.height_line);
  file.SetReadSite(kSites.type_read);
  const uint8_t type = file.Get();
  SkipLineRest(file, kSites.type_line);

  // The file stores the palette plane by plane: all reds, then all greens, then all blues.
  Palette table;
  file.SetReadSite(kSites.palette_read);
  for (int plane = 0; plane < 3; ++plane) {
    for (int colour = 0; colour < 256; ++colour) table[colour * 3 + plane] = file.Get();
  }

  Area area;
  area.x0 = static_cast<int16_t>(x);
  area.x1 = static_cast<int16_t>(x + width);
  area.y0 = static_cast<int16_t>(y);
  area.y1 = static_cast<int16_t>(y + height);
  area.clip_x0 = std::max(area.x0, 0);
  area.clip_x1 = std::min(area.x1, kClipWidth - 1);
  Drawer drawer(s, file, area);
  if (type == kPacked) {
    drawer.Packed();
  } else if (!area.Empty()) {
    drawer.Raw();
  }
  file.Close(kSites.close);
  if (set_palette) s.SetPalette(0, 256, table);
}

}  // namespace

void VirtualScreen::LoadTextImage(std::string_view file_name, uint16_t x, uint16_t y) {
  Load(*this, file_name, x, y, true);
}

void VirtualScreen::LoadTextImageNoPalette(std::string_view file_name, uint16_t x, uint16_t y) {
  Load(*this, file_name, x, y, false);
}

}  // namespace screen
