// The BIOS of the emulated PC: the video services (int 10h: the mode set, refresh on and
// off, the DAC block load, teletype output), the keyboard services (int 16h) and the words of its data area.
#include <array>

#include "platform/machine.h"
#include "platform/vga/font.h"

namespace platform {

namespace {

// What the mode set programs for one mode; every other register is left at zero.
struct VideoMode {
  uint8_t number;
  bool graphics;
  // Sequencer
  uint8_t clocking_mode, map_mask, memory_mode;
  // CRT controller
  uint8_t offset, underline_location, mode_control, maximum_scan_line;
  // Graphics controller
  uint8_t graphics_mode, miscellaneous, bit_mask;
  // Attribute controller
  std::array<uint8_t, vga::kPaletteRegisterCount> palette;
  uint8_t attribute_mode_control, color_plane_enable;
};

constexpr std::array<uint8_t, vga::kPaletteRegisterCount> kIdentityPalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
// Colour text: brown in place of dark yellow, the bright colours from the DAC's second 64.
constexpr std::array<uint8_t, vga::kPaletteRegisterCount> kTextPalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// The modes the BIOS of this PC sets: 80 x 25 colour text and 320 x 200 in 256 colours.
constexpr std::array<VideoMode, 2> kVideoModes = {{
    {.number = 0x03, .graphics = false,
     .clocking_mode = 0x00, .map_mask = 0x03, .memory_mode = 0x02,
     .offset = 0x28, .underline_location = 0x1F, .mode_control = 0xA3, .maximum_scan_line = 0x4F,
     .graphics_mode = 0x10, .miscellaneous = 0x0E, .bit_mask = 0xFF,
     .palette = kTextPalette, .attribute_mode_control = 0x0C, .color_plane_enable = 0x0F},
    {.number = 0x13, .graphics = true,
     .clocking_mode = 0x01, .map_mask = 0x0F, .memory_mode = 0x0E,
     .offset = 0x28, .underline_location = 0x40, .mode_control = 0xA3, .maximum_scan_line = 0x41,
     .graphics_mode = 0x40, .miscellaneous = 0x05, .bit_mask = 0xFF,
     .palette = kIdentityPalette, .attribute_mode_control = 0x41, .color_plane_enable = 0x0F},
}};

const VideoMode* FindVideoMode(uint8_t number) {
  for (const VideoMode& m : kVideoModes) {
    if (m.number == number) return &m;
  }
  return nullptr;
}

}  // namespace

void Machine::Int10(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t /*dx*/, const uint8_t* es_dx) {
  Spend(cost_.bios_call_ns);
  const uint8_t ah = ax >> 8, al = ax & 0xFF, bl = bx & 0xFF;
  if (ah == 0x00) {
    SetMode(al);
  } else if (ah == 0x12 && bl == 0x36) {
    // Video refresh control: AL = 0 on, 1 off (the sequencer's screen-off bit).
    uint8_t clocking = vga.seq.reg[vga::kClockingMode];
    clocking = al == 0x01 ? (clocking | vga::kScreenOff) : (clocking & ~vga::kScreenOff);
    vga.WriteSequencer(vga::kClockingMode, clocking);
  } else if (ax == 0x1012 && es_dx != nullptr) {
    for (uint16_t i = 0; i < cx; ++i) {
      Spend(cost_.dac_entry_ns);
      const uint8_t* t = es_dx + 3 * i;
      vga.dac.Set(static_cast<uint8_t>(bx + i), {t[0], t[1], t[2]});
    }
    vga.Touch();
    if (host_ != nullptr) Report({.kind = Event::Kind::kPalette, .a = bx, .b = cx});
  }
}

// AL bit 7 set keeps video memory as it is.
void Machine::SetMode(uint8_t al) {
  using namespace vga;
  const VideoMode* mode = FindVideoMode(al & 0x7F);
  if (mode == nullptr) return;
  Spend(cost_.mode_set_ns);
  vga.seq = {};
  vga.crtc = {};
  vga.gc = {};
  vga.attr = {};
  vga.WriteSequencer(kClockingMode, mode->clocking_mode);
  vga.WriteSequencer(kMapMask, mode->map_mask);
  vga.WriteSequencer(kMemoryMode, mode->memory_mode);
  vga.crtc.reg[kOffset] = mode->offset;
  vga.crtc.reg[kUnderlineLocation] = mode->underline_location;
  vga.crtc.reg[kModeControl] = mode->mode_control;
  vga.crtc.reg[kMaximumScanLine] = mode->maximum_scan_line;
  vga.gc.reg[kGraphicsMode] = mode->graphics_mode;
  vga.gc.reg[kMiscellaneous] = mode->miscellaneous;
  vga.gc.reg[kBitMask] = mode->bit_mask;
  vga.attr.reg[kAttributeModeControl] = mode->attribute_mode_control;
  vga.attr.reg[kColorPlaneEnable] = mode->color_plane_enable;
  for (uint8_t i = 0; i < kPaletteRegisterCount; ++i) vga.attr.reg[i] = mode->palette[i];
  vga.attr.index = kPaletteAddressSource;
  vga.attr.data_state = false;
  if (!mode->graphics) {
    vga.crtc.reg[kCursorStart] = 0x0D;  // the underline cursor: lines 13 and 14 of 16
    vga.crtc.reg[kCursorEnd] = 0x0E;
  }
  vga.text_mode = !mode->graphics;
  vga.UpdateModes();
  vga.LatchStartAddress();
  if (!(al & 0x80)) vga.ClearMemory();
  const auto& palette = DefaultPalette();
  for (int i = 0; i < 256; ++i) vga.dac.Set(static_cast<uint8_t>(i), palette[i]);
  bios_data_[kBiosVideoMode] = mode->number;
  bios_data_[kBiosPageOffset] = bios_data_[kBiosPageOffset + 1] = 0;
  bios_data_[kBiosCursorColumn] = bios_data_[kBiosCursorRow] = 0;
  if (!mode->graphics) LoadTextMode(!(al & 0x80));
}

void Machine::LoadTextMode(bool clear) {
  using namespace vga;
  // The character generator goes into plane 2 at every mode set; a clear fills the screen
  // with blanks in light grey on black.
  for (uint32_t c = 0; c < 256; ++c) {
    for (uint32_t line = 0; line < kGlyphHeight; ++line) {
      vga.SetPlaneByte(2, static_cast<uint16_t>(c * kGlyphStride + line), kFont8x16[c * kGlyphHeight + line]);
    }
  }
  if (clear) {
    for (uint32_t offset = 0; offset < 0x8000; ++offset) {
      vga.SetPlaneByte(0, static_cast<uint16_t>(offset), ' ');
      vga.SetPlaneByte(1, static_cast<uint16_t>(offset), kTextAttribute);
    }
  }
  const auto& palette = TextPalette();
  for (uint8_t i = 0; i < palette.size(); ++i) vga.dac.Set(i, palette[i]);
  SetTextCursor();
}

void Machine::SetTextCursor() {
  const uint16_t location =
      static_cast<uint16_t>(bios_data_[kBiosCursorRow] * vga::kTextColumns + bios_data_[kBiosCursorColumn]);
  vga.crtc.reg[vga::kCursorLocationHigh] = static_cast<uint8_t>(location >> 8);
  vga.crtc.reg[vga::kCursorLocationLow] = static_cast<uint8_t>(location);
  vga.Touch();
}

void Machine::Teletype(uint8_t c) {
  using namespace vga;
  if (bios_data_[kBiosVideoMode] != 0x03) return;  // text is written only on the text screen
  uint8_t& column = bios_data_[kBiosCursorColumn];
  uint8_t& row = bios_data_[kBiosCursorRow];
  const auto cell = [](unsigned r, unsigned col) { return static_cast<uint16_t>(2 * (r * kTextColumns + col)); };
  switch (c) {
    case '\a':
      break;
    case '\b':
      if (column > 0) --column;
      break;
    case '\r':
      column = 0;
      break;
    case '\n':
      ++row;
      break;
    default:
      // The character only: the attribute already in the cell stays.
      vga.SetPlaneByte(0, cell(row, column), c);
      if (++column == kTextColumns) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row == kTextRows) {
    // Scrolled up by one line; the new bottom line is blank in the attribute of the cell at
    // the cursor.
    row = kTextRows - 1;
    const uint8_t attribute = vga.PlaneByte(1, cell(row, column));
    for (unsigned r = 0; r + 1 < kTextRows; ++r) {
      for (unsigned col = 0; col < kTextColumns; ++col) {
        vga.SetPlaneByte(0, cell(r, col), vga.PlaneByte(0, cell(r + 1, col)));
        vga.SetPlaneByte(1, cell(r, col), vga.PlaneByte(1, cell(r + 1, col)));
      }
    }
    for (unsigned col = 0; col < kTextColumns; ++col) {
      vga.SetPlaneByte(0, cell(row, col), ' ');
      vga.SetPlaneByte(1, cell(row, col), attribute);
    }
  }
  SetTextCursor();
}

uint16_t Machine::ReadBiosWord(uint16_t offset) {
  Spend(cost_.ram_access_ns);
  offset &= 0xFE;
  return static_cast<uint16_t>(bios_data_[offset] | bios_data_[offset + 1] << 8);
}

void Machine::WriteBiosWord(uint16_t offset, uint16_t value) {
  Spend(cost_.ram_access_ns);
  offset &= 0xFE;
  bios_data_[offset] = static_cast<uint8_t>(value);
  bios_data_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

bool Machine::KeyPressed() {
  Spend(cost_.key_test_ns);
  return keyboard_.Waiting();
}

uint8_t Machine::ReadKey() {
  Spend(cost_.key_read_ns);
  while (!keyboard_.Waiting()) Spend(cost_.key_read_ns);  // the BIOS waits for a key
  if (keyboard_.BreakRaised()) {
    keyboard_.Flush();
    // The break ends the show with 255 whether or not "^C" could be written.
    Spend(cost_.console_line_ns);
    if (host_ != nullptr) {
      Report({.kind = Event::Kind::kConsole, .text = "^C"});
      host_->OnConsoleLine(Now(), "^C");
    }
    End(255);
  }
  const uint8_t code = keyboard_.Take();
  if (host_ != nullptr) Report({.kind = Event::Kind::kKey, .a = code});
  return code;
}

}  // namespace platform
