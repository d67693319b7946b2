// Setting the adapter up, returning to text mode, placing the view, the retrace waits.
#include "platform/machine.h"
#include "screen/access_run.h"
#include "screen/virtual_screen.h"

namespace screen {

using namespace platform::vga;

VirtualScreen Screen(platform::pc);

namespace {

void WriteIndexed(platform::Machine& pc, uint16_t index_port, uint8_t index, uint8_t value) {
  pc.Out8(index_port, index);
  pc.Out8(index_port + 1, value);
}

// One selection of the index, then the read and the write back through the data port.
void ModifyIndexed(platform::Machine& pc, uint16_t index_port, uint8_t index, uint8_t keep, uint8_t set) {
  pc.Out8(index_port, index);
  const uint8_t value = pc.In8(index_port + 1);
  pc.Out8(index_port + 1, static_cast<uint8_t>((value & keep) | set));
}

}  // namespace

void VirtualScreen::Init(uint16_t width) {
  pc.Call();
  uint16_t w = width & ~7u;
  if (w < 320) w = 320;
  // 1304 is the widest multiple of 8 that leaves 200 rows (262080 div 1304 = 200).
  if (w > 1304) w = 1304;
  VirtualWidth = w;
  VirtualHeight = static_cast<uint16_t>(262080u / w);
  Panning = 0;
  ViewX = 0;
  ViewY = 0;
  pc.SetVideoMode(0x13);
  ModifyIndexed(pc, kSequencerIndex, kMemoryMode, 0xF7, 0);        // chain-4 off
  ModifyIndexed(pc, kCrtcIndex, kUnderlineLocation, 0xBF, 0);       // doubleword addressing off
  ModifyIndexed(pc, kCrtcIndex, kModeControl, 0xFF, kByteMode);     // byte addressing on
  WriteIndexed(pc, kCrtcIndex, kOffset, static_cast<uint8_t>(w / 8));
  ClearAll();
}

void VirtualScreen::Done() {
  pc.Call();
  pc.SetVideoMode(0x03);
}

void VirtualScreen::ClearAll() {
  pc.Call();
  WriteIndexed(pc, kSequencerIndex, kMapMask, 0x0F);
  // The last two bytes of each plane are left: the virtual screen never reaches them. The
  // loop's writes, ascending, as one fill.
  AccessRun::FillGroups(*this, 0, 0xFFFE, 0);
}

void VirtualScreen::SetView(uint16_t x, uint16_t y) {
  pc.Call();
  if (static_cast<uint16_t>(x + 320) > VirtualWidth || static_cast<uint16_t>(y + 200) > VirtualHeight) {
    return;
  }
  ViewX = x;
  ViewY = y;
  Panning = static_cast<uint8_t>((x % 4) * 2);
  const uint16_t start = static_cast<uint16_t>(y * (VirtualWidth / 4) + x / 4);
  WaitRetraceEnd();
  WriteIndexed(pc, kCrtcIndex, kStartAddressHigh, static_cast<uint8_t>(start >> 8));
  WriteIndexed(pc, kCrtcIndex, kStartAddressLow, static_cast<uint8_t>(start));
  WaitRetraceStart();
  // The reads of Input Status 1 just made left the attribute flip-flop at the index.
  pc.Out8(kAttributeIndex, kHorizontalPelPanning);
  pc.Out8(kAttributeIndex, Panning);
  pc.Out8(kAttributeIndex, kPaletteAddressSource);
  pc.WriteBiosWord(platform::kBiosPageOffset, start);
  if (pc.Reporting()) {
    pc.Report({.kind = platform::Event::Kind::kView, .a = x, .b = y, .c = start, .d = Panning});
  }
}

// Each wait is two busy loops on Input Status 1's retrace bit.
void VirtualScreen::WaitRetraceEnd() {
  pc.PollVerticalRetrace(true);
  pc.PollVerticalRetrace(false);
}

void VirtualScreen::WaitRetraceStart() {
  pc.PollVerticalRetrace(false);
  pc.PollVerticalRetrace(true);
}

void VirtualScreen::DisplayOff() {
  pc.Call();
  pc.SetRefresh(false);
}

void VirtualScreen::DisplayOn() {
  pc.Call();
  pc.SetRefresh(true);
}

void VirtualScreen::SetWriteMode(uint8_t b, uint8_t m) {
  WriteIndexed(pc, kGraphicsIndex, kGraphicsMode, static_cast<uint8_t>(0x40 + (b & 1) * 4 + (m & 3)));
}

}  // namespace screen
