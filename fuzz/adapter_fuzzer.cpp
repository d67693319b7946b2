// The adapter model and the BIOS under arbitrary sequences of port, memory and BIOS
// operations, each followed now and then by a composed frame: nothing may read or write
// outside the model, whatever the registers hold.
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace {

using platform::pc;

class FrameHost : public platform::Host {
 public:
  bool WantsFrames() const override { return true; }
  void OnFrame(uint64_t, const platform::FrameSource* frame) override {
    frame->Indexed(indexed.data(), palette.data());
    frame->Xrgb(xrgb.data());
  }
  bool OnConsoleLine(uint64_t, std::string_view) override { return true; }
  std::vector<uint8_t> indexed = std::vector<uint8_t>(320 * 200);
  std::vector<uint32_t> palette = std::vector<uint32_t>(256);
  std::vector<uint32_t> xrgb = std::vector<uint32_t>(320 * 200);
};

// The ports the show and its BIOS use, so that most operations reach a unit.
constexpr uint16_t kPorts[] = {0x3C0, 0x3C1, 0x3C2, 0x3C4, 0x3C5, 0x3C7, 0x3C8, 0x3C9, 0x3CC,
                               0x3CE, 0x3CF, 0x3D4, 0x3D5, 0x3DA, 0x42,  0x43,  0x61,  0x80};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FrameHost host;
  platform::Machine::Settings settings;
  settings.profile = platform::FindProfile("fast");
  pc.Reset(settings);
  pc.Attach(&host);
  uint8_t table[768] = {};
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint8_t op = data[i], a = data[i + 1], b = data[i + 2], c = data[i + 3];
    const uint16_t offset = static_cast<uint16_t>(a << 8 | b);
    switch (op % 9) {
      case 0: pc.Out8(kPorts[a % std::size(kPorts)], b); break;
      case 1: pc.In8(kPorts[a % std::size(kPorts)]); break;
      case 2: pc.WriteVideo(offset, c); break;
      case 3: pc.ReadVideo(offset); break;
      case 4: pc.SetVideoMode(a & 1 ? 0x13 : 0x03); break;
      case 5: pc.SetRefresh(a & 1); break;
      case 6:
        for (int k = 0; k < 768; ++k) table[k] = static_cast<uint8_t>(k * c + b);
        pc.LoadDacBlock(a, static_cast<uint16_t>(1 + b), table);  // the DAC index wraps
        break;
      case 7: pc.RunToNextFrame(); break;
      default: pc.Out8(0x3C0, a), pc.Out8(0x3C0, b); break;
    }
  }
  pc.RunToNextFrame();
  pc.Attach(nullptr);
  return 0;
}
