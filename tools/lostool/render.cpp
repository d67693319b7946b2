/*
 * Runs the show's loaders on an emulated PC and copies out what they leave, the virtual screen and
 * the DAC. RenderFile loads one file, while LoadPictureSet runs the four picture points and then
 * the counter point on one shared screen. Both begin with FreshMachine and load inside Guarded,
 * which turns a ProgramEnd exception into a status and an error line. The copying and detaching
 * come after that, whether the load succeeded or stopped early. Crop then cuts a Picture out of
 * such a screen.
 */
#include "tools/lostool/render.h"

#include <filesystem>

#include "host/files/dump.h"
#include "host/files/input_file.h"
#include "main/program.h"
#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace lostool {
namespace {

// Takes the run-time error line and nothing else; lostool wants no frames.
class QuietHost : public platform::Host {
 public:
  void OnFrame(uint64_t, const platform::FrameSource*) override {}
  bool OnConsoleLine(uint64_t, std::string_view line) override {
    last_line = line;
    return true;
  }
  // Guarded reads this after a stop, so it relies on the error line being the last one printed.
  std::string last_line;
};

void FreshMachine(platform::Machine& m, QuietHost* host, const std::string& directory,
                  const platform::MemoryFiles* memory) {
  platform::Machine::Settings settings;
  // The cheapest profile: the picture is the same on every machine, only time differs.
  settings.profile = platform::FindProfile("fast");
  if (settings.profile == nullptr) settings.profile = &platform::DefaultProfile();
  settings.directory = directory;
  settings.seed = 0;
  settings.memory_files = memory;
  m.Reset(settings);
  // The host lives on the caller's stack, so both callers attach null again before they return.
  m.Attach(host);
}

// Flattens the DAC into r, g, b triples: entry 5 lands at indices 15, 16 and 17.
Palette6 DacPalette(const platform::Machine& m) {
  Palette6 palette{};
  for (int i = 0; i < 256; ++i) {
    const auto& e = m.vga.dac.entry[i];
    palette[i * 3] = e.r;
    palette[i * 3 + 1] = e.g;
    palette[i * 3 + 2] = e.b;
  }
  return palette;
}

// Runs one step of loading; returns the run-time error's status, or 0.
template <typename F>
int Guarded(QuietHost* host, std::string* error_line, F step) {
  // Exceptions other than ProgramEnd pass through. error_line is written only when the step ends
  // early.
  try {
    step();
  } catch (const platform::ProgramEnd& end) {
    *error_line = host->last_line;
    return end.status;
  }
  return 0;
}

}  // namespace

RenderResult RenderFile(platform::Machine& machine, const RenderRequest& request) {
  RenderResult result;
  const std::filesystem::path path(request.path);
  std::string directory = path.parent_path().string();
  if (directory.empty()) directory = ".";
  const std::string name = path.filename().string();
  Format format = Format::kText;
  std::string bytes;
  host::InputProblem problem = host::InputProblem::kNone;
  // The loader reads the file itself: only its size and what gives its format are needed.
  std::string reason;
  const std::string* held = nullptr;
  if (request.memory != nullptr) {
    for (const auto& [file, contents] : *request.memory) {
      if (file == name) held = &contents;
    }
  }
  if (held != nullptr) {
    // Contents shorter than kFormatBytes are simply taken whole. problem stays kNone on this
    // branch, so a file held in memory is not refused below.
    bytes = held->substr(0, kFormatBytes);
  } else {
    reason = host::ReadInputFileStart(request.path, kPictureLimit, kFormatBytes, &bytes, &problem);
  }
  // These two problems return before the machine is touched, leaving screen and dac at their
  // defaults.
  if (problem == host::InputProblem::kTooLarge || problem == host::InputProblem::kReadFailed) {
    result.refused = reason;
    return result;
  }
  // A file that cannot be opened, or is no file, is left to the loader: it fails as the
  // show's own load fails.
  if (request.format) {
    // A given format wins over detection. With none given and nothing read, kText from above
    // stands, so the text loader is the one that runs.
    format = *request.format;
  } else if (problem == host::InputProblem::kNone) {
    format = DetectFormat(bytes);
  }

  QuietHost host;
  FreshMachine(machine, &host, directory, request.memory);
  screen::VirtualScreen s(machine);
  s.Init(640);
  // The loaders get the bare name, because the folder has already gone into the machine's
  // settings.
  result.status = Guarded(&host, &result.error_line, [&] {
    if (format == Format::kPcx) {
      request.with_palette ? s.LoadPcx(name, request.x, request.y) : s.LoadPcxNoPalette(name, request.x, request.y);
    } else {
      request.with_palette ? s.LoadTextImage(name, request.x, request.y)
                           : s.LoadTextImageNoPalette(name, request.x, request.y);
    }
  });
  result.screen = host::VirtualScreenImage(machine);
  result.dac = DacPalette(machine);
  machine.Attach(nullptr);
  return result;
}

LoadedSet LoadPictureSet(platform::Machine& machine, const std::string& directory, const bool* skip,
                         const platform::MemoryFiles* memory) {
  LoadedSet set;
  // These names only label the results; the functions in kPoints decide what is loaded, so both
  // arrays must keep the same order.
  static constexpr const char* kFiles[4] = {"schutz.los", "wirkungs.los", "sinn.los", "nutz.los"};
  static constexpr void (*kPoints[4])(screen::VirtualScreen&) = {show::PicturePoint1, show::PicturePoint2,
                                                                  show::PicturePoint3, show::PicturePoint4};
  QuietHost host;
  FreshMachine(machine, &host, directory, memory);
  screen::VirtualScreen s(machine);
  s.Init(640);
  for (int i = 0; i < 4; ++i) {
    set.points[i].file = kFiles[i];
    set.points[i].skipped = skip != nullptr && skip[i];
    if (set.points[i].skipped) continue;
    // Each point is guarded by itself: an error is recorded for that point and the following ones
    // still run.
    set.points[i].status = Guarded(&host, &set.points[i].error_line, [&] { kPoints[i](s); });
  }
  std::string ignored;
  Guarded(&host, &ignored, [&] { show::CounterPoint(s); });
  set.screen = host::VirtualScreenImage(machine);
  set.dac = DacPalette(machine);
  machine.Attach(nullptr);
  return set;
}

// The caller must keep the rectangle inside the screen. With x 320, y 200 and a screen 640 wide,
// pixel (1, 2) comes from index 202 * 640 + 321 = 129601.
Picture Crop(const host::IndexedImage& screen, const Palette6& palette, int x, int y, int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.palette = palette;
  p.pixels.resize(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      p.At(col, row) = screen.pixels[static_cast<size_t>(y + row) * screen.width + x + col];
    }
  }
  return p;
}

}  // namespace lostool
