// The web host: the show in a page. The emulated PC runs on the browser's main thread and
// hands over each frame's display start; there the host takes the page's keys, presents
// the frame on the canvas, feeds the speaker's samples to the audio worklet and sleeps
// (emscripten_sleep, with ASYNCIFY) until the wall clock reaches the frame's virtual time.
// So the show's busy polling stays as it is, and the browser gets its turn once a frame.
//
// The page (page.js) provides the Module.quadshow* functions called here; it calls the
// exported quadshow_* functions below.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cp437.h"
#include "host/dump.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/png.h"
#include "host/session.h"
#include "host/trace.h"
#include "platform/machine.h"

namespace {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;

// clang-format off
EM_JS(void, PagePresent, (const uint8_t* rgba, int width, int height), {
  Module.quadshowFrame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, PageEvent, (const char* json), { Module.quadshowEvent(UTF8ToString(json)); });
EM_JS(void, PageConsoleLine, (const char* text), { Module.quadshowConsole(UTF8ToString(text)); });
// The keys pressed since the last call, as key names of the key scripts, one a line.
EM_JS(char*, PageTakeKeys, (), {
  const text = Module.quadshowTakeKeys();
  if (!text) return 0;
  const size = lengthBytesUTF8(text) + 1;
  const p = _malloc(size);
  stringToUTF8(text, p, size);
  return p;
});
// clang-format on

class PageSession : public host::Session {
 public:
  explicit PageSession(host::Options options) : Session(std::move(options)) {}

  bool WantsFrames() const override { return true; }

  void OnFrame(uint64_t t_ns, const platform::FrameSource* frame) override {
    if (stop_) platform::pc.End(255);
    Session::OnFrame(t_ns, frame);
    TakePageKeys();
    if (frame != nullptr) Present(*frame);
    Pace(t_ns);
  }

  // The console is the text screen under the picture.
  bool OnConsoleLine(uint64_t, std::string_view line) override {
    PageConsoleLine(host::Cp437ToUtf8(line).c_str());
    return true;
  }

  void OnEvent(const platform::Event& event) override {
    Session::OnEvent(event);
    PageEvent(host::TraceLine(event).c_str());
  }

  void Stop() { stop_ = true; }
  void SetOverview(bool on) { overview_ = on; }
  // The picture last presented, as an indexed image.
  const host::IndexedImage& shown() const { return shown_; }

 private:
  void TakePageKeys() {
    char* text = PageTakeKeys();
    if (text == nullptr) return;
    std::string_view rest(text);
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      const std::string_view name = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      const std::optional<host::ScriptKey> key = host::ParseKeyName(name);
      if (!key) continue;
      if (key->is_break) {
        platform::pc.keyboard().PushBreak();
      } else {
        platform::pc.keyboard().Push(key->stroke);
      }
    }
    std::free(text);
  }

  void Present(const platform::FrameSource& frame) {
    if (overview_) {
      shown_ = host::VirtualScreenImage(platform::pc);
    } else {
      shown_.width = kFrameWidth;
      shown_.height = kFrameHeight;
      shown_.pixels.resize(kFrameWidth * kFrameHeight);
      shown_.palette.resize(256);
      if (frame.Blank()) {
        std::fill(shown_.pixels.begin(), shown_.pixels.end(), 0);
        std::fill(shown_.palette.begin(), shown_.palette.end(), 0);
      } else {
        frame.Indexed(shown_.pixels.data(), shown_.palette.data());
      }
    }
    // Canvas pixels are bytes R, G, B, A: little-endian words 0xAABBGGRR.
    uint32_t rgba_of[256];
    for (size_t i = 0; i < 256; ++i) {
      const uint32_t c = i < shown_.palette.size() ? shown_.palette[i] : 0;
      rgba_of[i] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    rgba_.resize(shown_.pixels.size());
    for (size_t i = 0; i < shown_.pixels.size(); ++i) rgba_[i] = rgba_of[shown_.pixels[i]];
    PagePresent(reinterpret_cast<const uint8_t*>(rgba_.data()), shown_.width, shown_.height);
  }

  // Sleeps until the wall clock reaches the frame's virtual time; never runs ahead of it.
  // When behind (a busy or hidden page), the run slows down rather than rushing to catch up.
  void Pace(uint64_t t_ns) {
    const double now_ms = emscripten_get_now();
    if (!started_) {
      started_ = true;
      wall_start_ms_ = now_ms - t_ns / 1e6;
    }
    const double due_ms = wall_start_ms_ + t_ns / 1e6;
    if (due_ms < now_ms - kMaxLagMs) wall_start_ms_ = now_ms - kMaxLagMs - t_ns / 1e6;
    emscripten_sleep(due_ms > now_ms ? static_cast<unsigned>(due_ms - now_ms) : 0);
  }

  static constexpr double kMaxLagMs = 100;
  bool stop_ = false;
  bool overview_ = false;
  bool started_ = false;
  double wall_start_ms_ = 0;
  host::IndexedImage shown_;
  std::vector<uint32_t> rgba_;
};

PageSession* session = nullptr;

}  // namespace

extern "C" {

// Plays the show with the command-line options in `args` (one a line) and returns its exit
// status; 64 with the option's message on standard error when one is bad.
EMSCRIPTEN_KEEPALIVE int quadshow_run(const char* args) {
  std::vector<std::string> words = {"quadshow"};
  std::string_view rest(args);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    words.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  host::Options options;
  const int parsed = host::ParseOptions(static_cast<int>(argv.size()), argv.data(), &options);
  if (parsed >= 0) return parsed;
  PageSession page(std::move(options));
  session = &page;
  const int status = page.Run();
  session = nullptr;
  return status;
}

// Ends the run at its next frame, as closing the window does (status 255).
EMSCRIPTEN_KEEPALIVE void quadshow_stop() {
  if (session != nullptr) session->Stop();
}

// Shows the whole virtual screen instead of the display's window, or the window again.
EMSCRIPTEN_KEEPALIVE void quadshow_overview(int on) {
  if (session != nullptr) session->SetOverview(on != 0);
}

// Writes the picture last presented as an indexed PNG to /screenshot.png; returns "" or the
// reason it failed.
EMSCRIPTEN_KEEPALIVE const char* quadshow_screenshot() {
  static std::string error;
  if (session == nullptr || session->shown().pixels.empty()) {
    error = "no picture yet";
  } else {
    error = host::WritePng("/screenshot.png", session->shown());
  }
  return error.c_str();
}

}  // extern "C"
