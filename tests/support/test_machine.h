// Test support: a fresh emulated PC with a host that records what the show reports, and a
// way to run the quadshow program itself.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "main/program.h"
#include "tests/support/file_override.h"
#include "platform/machine.h"
#include "platform/vga/registers.h"
#include "screen/virtual_screen.h"

namespace testing_support {

// Records every event, console line and speaker change; feeds keys queued with KeyAt at the
// first frame at or after their time.
class RecordingHost : public platform::Host {
 public:
  struct TimedKey {
    uint64_t t_ns;
    platform::Keystroke stroke;
    bool is_break = false;
  };
  void OnFrame(uint64_t t_ns, const platform::FrameSource*) override {
    ++frames;
    for (auto it = keys.begin(); it != keys.end();) {
      if (it->t_ns <= t_ns) {
        if (it->is_break) {
          platform::pc.keyboard().PushBreak();
        } else {
          platform::pc.keyboard().Push(it->stroke);
        }
        it = keys.erase(it);
      } else {
        ++it;
      }
    }
  }
  bool OnConsoleLine(uint64_t, std::string_view line) override {
    console.emplace_back(line);
    return true;
  }
  void OnSpeaker(uint64_t t_ns, platform::SpeakerState s) override { speaker.push_back({t_ns, s}); }
  void OnEvent(const platform::Event& e) override {
    events.push_back(e);
    if (e.kind != platform::Event::Kind::kStage) return;
    for (const auto& [step, stroke] : step_keys) {
      if (step == e.a) platform::pc.keyboard().Push(stroke);
    }
  }

  void KeyAt(uint64_t t_ns, uint8_t code, uint8_t scan = 0) { keys.push_back({t_ns, {code, scan}}); }
  // A key put into the buffer as the given step of the sequence begins.
  void KeyAtStep(int step, uint8_t code, uint8_t scan = 0) { step_keys.push_back({step, {code, scan}}); }
  // The events of one kind, in order.
  std::vector<platform::Event> Events(platform::Event::Kind kind) const {
    std::vector<platform::Event> out;
    for (const auto& e : events) {
      if (e.kind == kind) out.push_back(e);
    }
    return out;
  }

  std::vector<platform::Event> events;
  std::vector<std::string> console;
  std::vector<std::pair<uint64_t, platform::SpeakerState>> speaker;
  std::vector<TimedKey> keys;
  std::vector<std::pair<int, platform::Keystroke>> step_keys;
  uint64_t frames = 0;
};

// A fresh machine (profile "486" unless given), the globals of the show reset, the host
// attached. With init, the screen is set up as the show sets it up: Init(640).
inline void ResetMachine(RecordingHost* host, bool init = true, std::string_view profile = "486",
                         std::string directory = ".") {
  platform::Machine::Settings s;
  s.profile = platform::FindProfile(profile);
  s.start = {12, 0, 0, 0};
  s.directory = std::move(directory);
  platform::pc.Reset(s);
  platform::pc.Attach(host);
  show::ResetGlobals();
  if (init) screen::Screen.Init(640);
}

// A digest of a frame's picture: its 320 x 200 colour indices and its 256 colours; 0 when
// the frame is blank.
inline uint64_t FrameDigest(const platform::FrameSource& frame) {
  if (frame.Blank()) return 0;
  std::array<uint8_t, platform::vga::kFrameWidth * platform::vga::kFrameHeight> pixels;
  std::array<uint32_t, 256> palette;
  frame.Indexed(pixels.data(), palette.data());
  uint64_t h = 14695981039346656037ull;
  for (uint8_t p : pixels) h = (h ^ p) * 1099511628211ull;
  for (uint32_t c : palette) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Pixel (x, y) of the 640-wide virtual screen, read from the planes directly.
inline uint8_t PixelAt(int x, int y) {
  return platform::pc.vga.PlaneByte(x & 3, static_cast<uint16_t>(y * 160 + x / 4));
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(&host); }
  void TearDown() override { platform::pc.Attach(nullptr); }
  RecordingHost host;
};

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Starts program (looked up on PATH unless it holds a slash) with args in directory cwd, its
// standard input /dev/null and its standard output and error written to the two files; in the
// child each NAME=VALUE of env is set and each bare NAME removed. Returns the child's pid.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const std::vector<std::string>& env, const std::string& out_path,
                   const std::string& err_path);
// Runs the quadshow program with these arguments in directory cwd (standard input empty).
ProcessResult RunQuadshow(const std::vector<std::string>& args, const std::string& cwd = ".");
// Runs any program of the build (path relative to the build directory).
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = ".");

// A new empty directory under the test temporary directory.
std::string MakeTempDir(const std::string& name);
std::string ReadFileText(const std::string& path);
// Takes every write permission away from path (Windows: its read-only attribute).
void MakeReadOnly(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// A new folder holding a copy of quadshow and its window and terminal modules (Windows: its
// window module and libraries) beside a lostool that makes no pictures but takes a minute, as
// one of large images does, writing its process id into lostool.pid there first. Returns the
// copy of quadshow.
std::string QuadshowWithSlowLostool();

// Windows: runs the program as RunProgram does on a console of its own, and once ready() says
// so (it is asked every hundredth of a second, for at most 30 s) sends that console the event
// (CTRL_C_EVENT, CTRL_BREAK_EVENT), as typing Ctrl+C or Ctrl+Break into it does. A program
// that has not ended 30 s later is ended, with status -1.
ProcessResult RunProgramAndType(const std::string& program, const std::vector<std::string>& args,
                                const std::string& cwd, unsigned long event, const std::function<bool()>& ready);

}  // namespace testing_support
