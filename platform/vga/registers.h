// Port addresses and register indices of the VGA, named as the IBM VGA documentation names
// them.
#pragma once

#include <cstdint>

namespace platform::vga {

constexpr uint16_t kAttributeIndex = 0x3C0;  // index and data, alternated by the flip-flop
constexpr uint16_t kAttributeDataRead = 0x3C1;
constexpr uint16_t kMiscOutputWrite = 0x3C2;
constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kSequencerData = 0x3C5;
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kMiscOutputRead = 0x3CC;
constexpr uint16_t kGraphicsIndex = 0x3CE;
constexpr uint16_t kGraphicsData = 0x3CF;
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint16_t kInputStatus1 = 0x3DA;

// Sequencer
constexpr uint8_t kClockingMode = 0x01;
constexpr uint8_t kMapMask = 0x02;
constexpr uint8_t kMemoryMode = 0x04;
// Graphics controller
constexpr uint8_t kReadMapSelect = 0x04;
constexpr uint8_t kGraphicsMode = 0x05;
constexpr uint8_t kMiscellaneous = 0x06;
constexpr uint8_t kBitMask = 0x08;
// CRT controller
constexpr uint8_t kMaximumScanLine = 0x09;
constexpr uint8_t kCursorStart = 0x0A;
constexpr uint8_t kCursorEnd = 0x0B;
constexpr uint8_t kStartAddressHigh = 0x0C;
constexpr uint8_t kStartAddressLow = 0x0D;
constexpr uint8_t kCursorLocationHigh = 0x0E;
constexpr uint8_t kCursorLocationLow = 0x0F;
constexpr uint8_t kOffset = 0x13;
constexpr uint8_t kUnderlineLocation = 0x14;
constexpr uint8_t kModeControl = 0x17;
// Attribute controller (00h-0Fh are the sixteen palette registers)
constexpr uint8_t kPaletteRegisterCount = 16;
constexpr uint8_t kAttributeModeControl = 0x10;
constexpr uint8_t kOverscanColor = 0x11;
constexpr uint8_t kColorPlaneEnable = 0x12;
constexpr uint8_t kHorizontalPelPanning = 0x13;
constexpr uint8_t kColorSelect = 0x14;

// Bits
constexpr uint8_t kScreenOff = 0x20;          // Clocking Mode bit 5
constexpr uint8_t kChain4 = 0x08;             // Memory Mode bit 3
constexpr uint8_t kDoublewordMode = 0x40;     // Underline Location bit 6
constexpr uint8_t kByteMode = 0x40;           // Mode Control bit 6
constexpr uint8_t kPaletteAddressSource = 0x20;  // attribute index bit 5
constexpr uint8_t kVerticalRetrace = 0x08;    // Input Status 1 bit 3
constexpr uint8_t kDisplayDisabled = 0x01;    // Input Status 1 bit 0
constexpr uint8_t kCursorOff = 0x20;          // Cursor Start bit 5
constexpr uint8_t kBlinkEnable = 0x08;        // Attribute Mode Control bit 3
constexpr uint8_t kPaletteBits54Select = 0x80;  // Attribute Mode Control bit 7

// Mode 13h timing: a 25.175 MHz dot clock, 800 dots a line, 449 lines a frame; 400
// displayed lines (200 rows, each scanned twice), vertical retrace on lines 412 and 413.
constexpr uint64_t kDotsPerLine = 800;
constexpr uint64_t kDisplayedDots = 640;
constexpr uint64_t kLinesPerFrame = 449;
constexpr uint64_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
constexpr uint64_t kDisplayedLines = 400;
constexpr uint64_t kRetraceFirstLine = 412;
constexpr uint64_t kRetraceLines = 2;
// One dot lasts 1e9 / 25.175e6 ns = 40000 / 1007 ns.
constexpr uint64_t kDotNsNumerator = 40000;
constexpr uint64_t kDotNsDenominator = 1007;

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;

// Text mode: 80 x 25 characters of 8 x 16 dots on the same 640 x 400 displayed dots, each
// character a word of video memory (the code in plane 0, the attribute in plane 1). The
// cursor blinks with the vertical retrace divided by 16, blinking characters by 32.
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextFrameWidth = 640;
constexpr int kTextFrameHeight = 400;
constexpr uint64_t kCursorBlinkFrames = 8;     // frames on, then as many off
constexpr uint64_t kCharacterBlinkFrames = 16;

}  // namespace platform::vga
