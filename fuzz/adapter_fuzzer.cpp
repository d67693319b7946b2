// The adapter model and the BIOS under arbitrary sequences of port, memory and BIOS
// operations, each followed now and then by a composed frame. After every operation:
// - video memory changed only where that operation may change it: a memory write only the
//   group it addresses (the byte of chained addressing), a mode set anything, every other
//   operation nothing;
// - every register holds only what its width allows (the DAC six bits a component, the
//   attribute index six bits, the DAC's component step 0 to 2), and the derived state is in
//   step with the registers that feed it (the 32-bit DAC colours);
// - a composed frame's palette is the DAC's 32-bit colours, and a blank display is index 0
//   throughout.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/machine.h"

namespace {

using platform::pc;
namespace vga = platform::vga;

[[noreturn]] void Fail(const char* what, size_t op) {
  std::fprintf(stderr, "adapter fuzz: %s (operation %zu)\n", what, op);
  std::abort();
}

class FrameHost : public platform::Host {
 public:
  bool WantsFrames() const override { return true; }
  void OnFrame(uint64_t, const platform::FrameSource* frame) override {
    frame->Indexed(indexed.data(), palette.data());
    if (!std::equal(palette.begin(), palette.end(), pc.vga.dac.xrgb.begin())) Fail("a palette not the DAC's", op);
    if (frame->Blank() && std::any_of(indexed.begin(), indexed.end(), [](uint8_t v) { return v != 0; })) {
      Fail("a blank display with pixels", op);
    }
  }
  bool OnConsoleLine(uint64_t, std::string_view) override { return true; }
  std::vector<uint8_t> indexed = std::vector<uint8_t>(320 * 200);
  std::vector<uint32_t> palette = std::vector<uint32_t>(256);
  size_t op = 0;
};

// The ports the show and its BIOS use, so that most operations reach a unit.
constexpr uint16_t kPorts[] = {0x3C0, 0x3C1, 0x3C2, 0x3C4, 0x3C5, 0x3C7, 0x3C8, 0x3C9, 0x3CC,
                               0x3CE, 0x3CF, 0x3D4, 0x3D5, 0x3DA, 0x42,  0x43,  0x61,  0x80};

void CheckRegisters(const vga::Adapter& a, size_t op) {
  if (a.attr.index > 0x3F) Fail("attribute index wider than six bits", op);
  if (a.dac.component > 2 || a.dac.read_component > 2) Fail("DAC component step past blue", op);
  if (a.MapMask() > 15) Fail("map mask wider than four bits", op);
  for (int i = 0; i < 256; ++i) {
    const vga::Rgb c = a.dac.entry[i];
    if (c.r > 63 || c.g > 63 || c.b > 63) Fail("DAC component wider than six bits", op);
    const uint32_t xrgb = uint32_t{vga::Dac6To8(c.r)} << 16 | uint32_t{vga::Dac6To8(c.g)} << 8 |
                          vga::Dac6To8(c.b);
    if (a.dac.xrgb[i] != xrgb) Fail("32-bit DAC colour out of step with its entry", op);
  }
}

// Video memory against its state before the operation: changes only within [first, last).
void CheckMemory(std::vector<uint8_t>& before, size_t first, size_t last, size_t op) {
  const auto now = pc.vga.Memory();
  if (std::memcmp(before.data(), now.data(), before.size()) == 0) return;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != now[i] && (i < first || i >= last)) Fail("video memory changed outside the access", op);
  }
  std::memcpy(before.data(), now.data(), before.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FrameHost host;
  static std::vector<uint8_t> memory(4 * vga::Adapter::kPlaneSize);
  platform::Machine::Settings settings;
  settings.profile = platform::FindProfile("fast");
  pc.Reset(settings);
  pc.Attach(&host);
  std::memcpy(memory.data(), pc.vga.Memory().data(), memory.size());
  uint8_t table[768] = {};
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const size_t op = i / 4;
    host.op = op;
    const uint8_t kind = data[i], a = data[i + 1], b = data[i + 2], c = data[i + 3];
    const uint16_t offset = static_cast<uint16_t>(a << 8 | b);
    // What the operation may change: nothing, unless it says otherwise.
    size_t first = 0, last = 0;
    switch (kind % 9) {
      case 0: pc.Out8(kPorts[a % std::size(kPorts)], b); break;
      case 1: pc.In8(kPorts[a % std::size(kPorts)]); break;
      case 2: {
        const bool chained = (pc.vga.seq.reg[vga::kMemoryMode] & vga::kChain4) != 0;
        first = 4u * (chained ? offset & 0xFFFC : offset);
        last = first + 4;
        pc.WriteVideo(offset, c);
        break;
      }
      case 3: pc.ReadVideo(offset); break;
      case 4:
        pc.SetVideoMode(a & 1 ? 0x13 : 0x03);
        last = memory.size();
        break;
      case 5: pc.SetRefresh(a & 1); break;
      case 6:
        for (int k = 0; k < 768; ++k) table[k] = static_cast<uint8_t>(k * c + b);
        pc.LoadDacBlock(a, static_cast<uint16_t>(1 + b), table);  // the DAC index wraps
        break;
      case 7: pc.RunToNextFrame(); break;
      default: pc.Out8(0x3C0, a), pc.Out8(0x3C0, b); break;
    }
    CheckRegisters(pc.vga, op);
    CheckMemory(memory, first, last, op);
  }
  host.op = size / 4;
  pc.RunToNextFrame();
  pc.Attach(nullptr);
  return 0;
}
