// The graphics unit: one screen object over the planar VGA memory.
//
// Invariants:
// - A screen draws on the machine it was made with. `Screen` is the show's, on the show's
//   one PC; tools that load pictures beside a running show make screens of their own on
//   machines of their own. Init comes first and Done last.
// - Outside CopyRect the adapter is in write mode 0 and read mode 0. Each operation sets
//   the Map Mask or Read Map Select that it needs and leaves it as it set it.
// - Pixel (x, y) is the byte at offset y x (VirtualWidth div 4) + x div 4, modulo 65536,
//   of plane x mod 4. Coordinates are 16-bit and wrap; nothing is clipped.
// - Every port, memory and BIOS access goes through the emulated PC, in the order that
//   the operation describes, so that a log of the bus shows it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"

namespace screen {

// 256 entries of red, green and blue, 6-bit DAC values, colour 0 first.
using Palette = uint8_t[768];

// The fields of a screen, as they stand before Init.
struct ScreenFields {
  uint16_t ViewX = 0;
  uint16_t ViewY = 0;
  uint16_t VirtualWidth = 0;
  uint16_t VirtualHeight = 0;
  uint8_t Panning = 0;
};

struct VirtualScreen : ScreenFields {
  explicit VirtualScreen(platform::Machine& machine) : pc(machine) {}
  // The fields as at program start; the machine stays.
  void Reset() { static_cast<ScreenFields&>(*this) = {}; }

  platform::Machine& pc;  // the machine it draws on

  // Display control (display.cpp)
  void Init(uint16_t width);
  void Done();
  void ClearAll();
  void SetView(uint16_t x, uint16_t y);
  void WaitRetraceEnd();
  void WaitRetraceStart();
  void DisplayOff();
  void DisplayOn();
  void SetWriteMode(uint8_t b, uint8_t m);

  // Pixels, blocks, palette and ticks (primitives.cpp)
  // The one path of every pixel: inline, one multiplication, one register write and one
  // memory access.
  [[gnu::always_inline]] uint8_t GetPixel(uint16_t x, uint16_t y) {
    using namespace platform::vga;
    pc.Call();
    const uint16_t offset = static_cast<uint16_t>(y * (VirtualWidth / 4) + x / 4);
    pc.Out8(kGraphicsIndex, kReadMapSelect);
    pc.Out8(kGraphicsData, x & 3);
    return pc.ReadVideo(offset);
  }
  [[gnu::always_inline]] void PutPixel(uint16_t x, uint16_t y, uint8_t colour) {
    using namespace platform::vga;
    pc.SpendPixel(x & 3);
    const uint16_t offset = static_cast<uint16_t>(y * (VirtualWidth / 4) + x / 4);
    pc.WritePlanePrepaid(offset, x & 3, colour);
  }
  // A loop over a row: for each of `count` pixels from (x, y) rightward, one step of the loop
  // and the PutPixel of the next colour. As many as come before the next frame event are
  // made at once, leaving the clock, the memory and the Map Mask as the calls one by one
  // would; returns how many, 0 when the next must be made on its own.
  uint32_t StepPutPixels(uint16_t x, uint16_t y, const uint8_t* colours, uint32_t count);
  // The same with one colour for all of them.
  uint32_t StepPutPixels(uint16_t x, uint16_t y, uint8_t colour, uint32_t count);
  // One step of a loop, GetPixel(from) and PutPixel(to) of that colour, with their accesses
  // in that order and their time in one sum, when no frame event falls inside; false when
  // the point must be made one call at a time.
  [[gnu::always_inline]] bool StepCopyPixel(uint16_t from_x, uint16_t from_y, uint16_t to_x, uint16_t to_y) {
    using namespace platform::vga;
    if (pc.TimeBeforeEvent() < pc.StepCopyPixelNs()) return false;
    pc.Charge(pc.StepCopyPixelNs());
    pc.vga.gc.index = kReadMapSelect;
    pc.vga.WriteGraphics(kReadMapSelect, from_x & 3);
    const uint8_t colour = pc.vga.Read(static_cast<uint16_t>(from_y * (VirtualWidth / 4) + from_x / 4));
    pc.vga.seq.index = kMapMask;
    pc.vga.WriteSequencer(kMapMask, static_cast<uint8_t>(1u << (to_x & 3)));
    pc.vga.Write(static_cast<uint16_t>(to_y * (VirtualWidth / 4) + to_x / 4), colour);
    return true;
  }
  // One step of a loop and PutPixel(x, y, colour), their time in one sum, when no frame
  // event falls inside; false when the point must be made one call at a time.
  [[gnu::always_inline]] bool StepPutPixel(uint16_t x, uint16_t y, uint8_t colour) {
    using namespace platform::vga;
    if (pc.TimeBeforeEvent() < pc.StepPutPixelNs()) return false;
    pc.Charge(pc.StepPutPixelNs());
    pc.vga.seq.index = kMapMask;
    pc.vga.WriteSequencer(kMapMask, static_cast<uint8_t>(1u << (x & 3)));
    pc.vga.Write(static_cast<uint16_t>(y * (VirtualWidth / 4) + x / 4), colour);
    return true;
  }
  void SetPalette(uint16_t first, uint16_t count, const uint8_t* table);
  void ClearRect(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
  void CopyRect(uint16_t source_x, uint16_t source_y, uint16_t width, uint16_t h,
                uint16_t destination_x, uint16_t destination_y);
  void WaitTicks(uint8_t n);

  // Lines and the stroke font (font.cpp); text is code page 437
  void Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour);
  void DrawChar(uint16_t x, uint16_t y, uint8_t colour, uint8_t character);
  void DrawText(uint16_t x, uint16_t y, uint8_t colour, std::string_view text);

  // Image loaders (pcx.cpp, text_image.cpp)
  void LoadPcx(std::string_view file_name, uint16_t x, uint16_t y);
  void LoadPcxNoPalette(std::string_view file_name, uint16_t x, uint16_t y);
  void LoadTextImage(std::string_view file_name, uint16_t x, uint16_t y);
  void LoadTextImageNoPalette(std::string_view file_name, uint16_t x, uint16_t y);
};

// The show's screen, on the show's PC.
extern VirtualScreen Screen;

}  // namespace screen
