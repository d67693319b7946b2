// The frame generation: a front end skips composing a frame whose generation is that of the
// last one it composed, so every change of what the picture is made of must give a new
// generation, and what cannot change the picture should not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects/transitions.h"
#include "main/program.h"
#include "screen/virtual_screen.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using namespace platform::vga;
using testing_support::RecordingHost;
using testing_support::ResetMachine;

// Wants every frame and keeps its generation and a digest of its picture.
class GenerationLog : public RecordingHost {
 public:
  bool WantsFrames() const override { return true; }
  void OnFrame(uint64_t t_ns, const FrameSource* frame) override {
    RecordingHost::OnFrame(t_ns, frame);
    frames.push_back({frame->Generation(), testing_support::FrameDigest(*frame)});
  }
  std::vector<std::pair<uint64_t, uint64_t>> frames;  // generation, digest
};

// Two frames of the same generation show the same picture, through every transition and
// the attract loop with keys; after a reset no generation of the run before comes again.
TEST(FrameGeneration, AFrameOfTheSameGenerationShowsTheSamePicture) {
  const std::string pictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
  uint64_t last_of_run_before = 0;
  for (uint16_t open = 1; open <= 10; ++open) {
    GenerationLog host;
    ResetMachine(&host, false, open % 2 ? "486" : "fast", pictures);
    show::Overrides = {open, static_cast<uint16_t>(1 + open % 4)};
    host.KeyAtStep(14, 'B');
    host.KeyAtStep(14, 0x1B);
    show::RunProgram();
    pc.Attach(nullptr);
    show::Overrides = {};
    ASSERT_GT(host.frames.size(), 100u);
    EXPECT_GT(host.frames.front().first, last_of_run_before) << "open " << open;
    size_t same = 0;
    for (size_t i = 1; i < host.frames.size(); ++i) {
      ASSERT_GE(host.frames[i].first, host.frames[i - 1].first);
      if (host.frames[i].first != host.frames[i - 1].first) continue;
      ++same;
      ASSERT_EQ(host.frames[i].second, host.frames[i - 1].second) << "open " << open << ", frame " << i;
    }
    // The pauses stand still: most frames are skipped.
    EXPECT_GT(same, host.frames.size() / 4) << "open " << open;
    last_of_run_before = host.frames.back().first;
  }
}

// Each access, on a fresh virtual screen, against whether it may change the picture.
// (A frame event that passes during the access takes the mark into the generation.)
TEST(FrameGeneration, AccessesThatCanChangeThePictureGiveANewOneAndOthersDoNot) {
  struct Case {
    const char* what;
    std::function<void()> access;
    bool touches;
  };
  const uint8_t table[3] = {1, 2, 3};
  const Case cases[] = {
      {"a pixel", [] { screen::Screen.PutPixel(5, 5, 0); }, true},
      {"a pixel in the hidden quadrant", [] { screen::Screen.PutPixel(400, 300, 7); }, true},
      {"a block clear", [] { screen::Screen.ClearAll(); }, true},
      {"a DAC entry through the ports", [] { pc.Out8(kDacWriteIndex, 4), pc.Out8(kDacData, 9); }, true},
      {"a DAC block through the BIOS", [&] { pc.LoadDacBlock(7, 1, table); }, true},
      {"the view moved", [] { screen::Screen.SetView(8, 0); }, true},
      {"the display off", [] { screen::Screen.DisplayOff(); }, true},
      {"a mode set", [] { pc.SetVideoMode(0x13); }, true},
      {"a pixel read", [] { screen::Screen.GetPixel(5, 5); }, false},
      {"the Map Mask", [] { pc.Out8(kSequencerIndex, kMapMask), pc.Out8(kSequencerData, 2); }, false},
      {"the retrace bit polled", [] { pc.In8(kInputStatus1); }, false},
      {"time passing", [] { for (int i = 0; i < 10000; ++i) pc.Step(); }, false},
  };
  for (const Case& c : cases) {
    GenerationLog host;
    ResetMachine(&host);
    pc.RunToNextFrame();
    pc.vga.TakeTouched();
    ASSERT_FALSE(host.frames.empty());
    const uint64_t before = host.frames.back().first;
    c.access();
    const bool touched = pc.vga.TakeTouched() || host.frames.back().first != before;
    EXPECT_EQ(touched, c.touches) << c.what;
    pc.Attach(nullptr);
  }
}

}  // namespace
