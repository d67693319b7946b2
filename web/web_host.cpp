// The web host: the show in a page. The emulated PC runs on the browser's main thread and
// hands over each frame's display start; there the host takes the page's keys, presents
// the frame on the canvas, feeds the speaker's samples to the audio worklet and sleeps
// (emscripten_sleep, with ASYNCIFY) until the wall clock reaches the frame's virtual time.
// So the show's busy polling stays as it is, and the browser gets its turn once a frame.
//
// The page (page.js) provides the Module.quadshow* functions called here; it calls the
// exported quadshow_* functions below.
//
// The timeline, as in the window: the page's requests (pause, step, seek, the bar's pointer)
// are only noted when the page makes them, and done at the next frame call, where the
// session may make the run again from its start (a seek back does not return from there).
// Whenever the run's time jumps (a seek's landing, the end of a pause), pacing and sound
// start over at the frame then shown. The page's URL holds the run so far (RunSoFar as a
// link), rewritten whenever a key or a slot drawn changes it.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/run/cp437.h"
#include "host/run/key_help.h"
#include "host/files/dump.h"
#include "host/run/options.h"
#include "host/files/png.h"
#include "host/realtime/geometry.h"
#include "host/realtime/key_map.h"
#include "host/realtime/live_picture.h"
#include "host/realtime/live_sound.h"
#include "host/realtime/pacer.h"
#include "host/realtime/pixel_rows.h"
#include "host/realtime/screenshot.h"
#include "host/realtime/speaker_blocks.h"
#include "host/realtime/timeline_bar.h"
#include "host/realtime/transport.h"
#include "host/realtime/overview.h"
#include "host/run/run_file.h"
#include "host/session.h"
#include "host/files/trace.h"
#include "tools/lostool/check.h"
#include "tools/lostool/convert.h"
#include "tools/lostool/picture.h"
#include "tools/lostool/render.h"
#include "platform/machine.h"
#include "platform/vga/registers.h"

namespace {

using platform::vga::kFrameHeight;
using platform::vga::kFrameWidth;
constexpr uint64_t kSecondNs = 1'000'000'000;
// While the picture stands still, the run may go this far ahead of the wall clock between the
// page's turns, so that the page wakes a few times a second instead of at every frame. A frame
// that changes the picture still waits for its time. Keys typed meanwhile reach the show at the
// next turn, at the virtual time of the frame then due; the sound made ahead only waits longer
// in the worklet's queue, which plays it at its time.
constexpr uint64_t kStillAheadNs = 60'000'000;
// How often the bar and the line beside it follow the run while it plays.
constexpr uint64_t kBarEveryNs = 500'000'000;

// clang-format off
EM_JS(void, PagePresent, (const uint8_t* rgba, int width, int height), {
  Module.quadshowFrame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, PageEvent, (const char* json), { Module.quadshowEvent(UTF8ToString(json)); });
EM_JS(void, PageConsoleLine, (const char* text), { Module.quadshowConsole(UTF8ToString(text)); });
// One of the host's own keys (Hotkey's value), done by the page.
EM_JS(void, PageHotkey, (int hotkey), { Module.quadshowHotkey(hotkey); });
// The timeline bar under the picture (rgba, width x height), and the line beside it.
EM_JS(void, PageBar, (const uint8_t* rgba, int width, int height, const char* text, int paused), {
  Module.quadshowBar(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, UTF8ToString(text), paused);
});
// The run so far as a link's fragment ("" when the run cannot be put in a link).
EM_JS(void, PageRunLink, (const char* fragment), { Module.quadshowRunLink(UTF8ToString(fragment)); });
// The run is made again from its start: what the page holds of it goes.
EM_JS(void, PageRunAgain, (), { Module.quadshowRunAgain(); });
// The sound queued in the worklet is of another moment: it goes.
EM_JS(void, PageSoundRestart, (), { Module.quadshowSoundRestart(); });
// The speaker's next samples, for the audio worklet.
EM_JS(void, PageSamples, (const float* samples, int count), {
  Module.quadshowSamples(HEAPF32.subarray(samples >> 2, (samples >> 2) + count));
});
// No samples follow until the speaker sounds again: the page may rest its audio.
EM_JS(void, PageSilent, (), { Module.quadshowSilent(); });
// Gives the page its turn for up to `ms` milliseconds, or until it calls Module.quadshowWake
// (at a request of the timeline's, a key, the end).
EM_ASYNC_JS(void, PageWait, (int ms), {
  await new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    Module.quadshowWake = () => { clearTimeout(timer); resolve(); };
  });
  Module.quadshowWake = null;
});
// clang-format on

// The browser's clock. A sleep gives the page its turn until the deadline.
class PageClock : public host::WallClock {
 public:
  uint64_t NowNs() const override { return static_cast<uint64_t>(emscripten_get_now() * 1e6); }
  void SleepUntilNs(uint64_t t) override {
    for (uint64_t now = NowNs(); now < t; now = NowNs()) {
      emscripten_sleep(static_cast<unsigned>((t - now + 999'999) / 1'000'000));
      slept_ = true;
    }
  }
  // Whether the page had its turn since the last call.
  bool TakeSlept() {
    const bool s = slept_;
    slept_ = false;
    return s;
  }

 private:
  bool slept_ = false;
};

// The page's audio worklet, which plays the samples it is handed in order.
class PageSink : public host::SampleSink {
 public:
  void Samples(const float* samples, size_t count) override { PageSamples(samples, static_cast<int>(count)); }
  void Silent() override { PageSilent(); }
  void Drop() override { PageSoundRestart(); }
};

// A key press of the page (KeyboardEvent's key and code values) as the host's key map
// takes it: named keys by their key value, letters by the physical key, so that Ctrl+C is
// Ctrl+C in every layout.
host::KeyPress PressOf(std::string_view key, std::string_view code, int modifiers) {
  using host::Key;
  struct Named {
    std::string_view name;
    Key key;
  };
  static constexpr Named kNamed[] = {
      {"Escape", Key::kEsc},     {"Enter", Key::kEnter},       {"Backspace", Key::kBackspace},
      {"Tab", Key::kTab},        {" ", Key::kSpace},           {"ArrowUp", Key::kUp},
      {"ArrowDown", Key::kDown}, {"ArrowLeft", Key::kLeft},    {"ArrowRight", Key::kRight},
      {"Home", Key::kHome},      {"End", Key::kEnd},           {"PageUp", Key::kPgUp},
      {"PageDown", Key::kPgDn},  {"Insert", Key::kIns},        {"Delete", Key::kDel},
      {"F1", Key::kF1},          {"F2", Key::kF2},             {"F3", Key::kF3},
      {"F4", Key::kF4},          {"F5", Key::kF5},             {"F6", Key::kF6},
      {"F7", Key::kF7},          {"F8", Key::kF8},             {"F9", Key::kF9},
      {"F10", Key::kF10},        {"F11", Key::kF11},           {"F12", Key::kF12},
      {"Pause", Key::kPause},    {"Cancel", Key::kPause},      {"ScrollLock", Key::kScrollLock},
  };
  host::KeyPress press;
  press.ctrl = (modifiers & 1) != 0;
  press.alt = (modifiers & 2) != 0;
  press.shift = (modifiers & 4) != 0;
  for (const Named& n : kNamed) {
    if (n.name == key) press.key = n.key;
  }
  if (press.key == Key::kNone && code.size() == 4 && code.substr(0, 3) == "Key") {
    press.key = Key::kLetter;
    press.letter = code[3];
  }
  return press;
}

class PageSession : public host::Frontend {
 public:
  explicit PageSession(host::Options options)
      : speaker_(sink_, options.speaker_filter), session_(std::move(options), this) {}

  int Run() { return session_.Run(); }

  // The clock and the sound start over at this frame.
  void WentLive(uint64_t t_ns) override { sound_.GoLive(t_ns, platform::pc.speaker()); }

  void Frame(uint64_t t_ns, const platform::FrameSource* frame) override {
    if (stop_) platform::pc.End(255);
    marks_.Reached(t_ns);
    if (!session_.Live()) return;
    frame_ns_ = t_ns;
    transport_.Shown(t_ns);
    DeliverPageKeys();
    // Only a picture that changed is composed and handed over.
    const bool changed = frame != nullptr && Show(*frame);
    const uint64_t now = clock_.NowNs();
    if (changed) last_change_at_ = now;
    // Once a second while the picture has stood still for a while, twice while it changes.
    if (now - bar_shown_at_ >= (now - last_change_at_ > kSecondNs ? kSecondNs : kBarEveryNs)) {
      ShowBar();
      bar_shown_at_ = now;
    }
    ShowLink();
    if (changed || t_ns >= sound_.pacer().VirtualNow() + kStillAheadNs) {
      sound_.pacer().WaitUntil(t_ns);
      // A frame that is late still gives the page its turn: input, painting, sound.
      if (!clock_.TakeSlept()) emscripten_sleep(0);
    }
    sound_.Flush(t_ns);
    for (;;) {
      if (transport_.paused() && !transport_.step_asked()) WhilePaused(t_ns, frame);
      transport_.TakeStep();
      const std::optional<uint64_t> to = transport_.TakeSeek();
      if (!to) break;
      // Within the frame on the display there is nothing to go to: a paused page stays.
      if (*to < t_ns || *to >= platform::Machine::FrameStartNs(platform::pc.frame_index() + 1)) {
        session_.SeekTo(*to);  // back: the run is made again and this does not return
        break;
      }
    }
  }

  void Speaker(uint64_t t_ns, platform::SpeakerState state) override { sound_.Change(t_ns, state); }

  // The console is the text screen under the picture.
  bool ConsoleLine(uint64_t, std::string_view line) override {
    PageConsoleLine(host::Cp437ToUtf8(line).c_str());
    return true;
  }

  void Event(const platform::Event& event) override {
    marks_.OnEvent(event);
    using Kind = platform::Event::Kind;
    if (event.kind == Kind::kOpen || event.kind == Kind::kClose) link_changed_ = true;
    if (event.kind == Kind::kExit && event.a != 255) sound_.Ended(event.t_ns);
    overview_state_.OnEvent(event);
    PageEvent(host::TraceLine(event).c_str());
  }

  void RunAgain() override {
    marks_.Rewind();
    overview_state_ = {};
    PageRunAgain();
  }

  void Stop() { stop_ = true; }
  // What the PC shows once the run has ended: the text screen it returned to, if it did.
  void ShowEnd() {
    if (!platform::pc.vga.ShowsText()) return;
    rgba_.resize(static_cast<size_t>(platform::vga::kTextFrameWidth) * platform::vga::kTextFrameHeight);
    platform::pc.vga.ComposeText(rgba_.data(), platform::pc.frame_index());
    for (uint32_t& c : rgba_) c = Rgba(c);
    PagePresent(reinterpret_cast<const uint8_t*>(rgba_.data()), platform::vga::kTextFrameWidth, platform::vga::kTextFrameHeight);
  }
  // Sound from now on at this sample rate (the page's audio may get ready after the run
  // began: the samples before now are made and dropped, so that the sound keeps its time).
  void SetSampleRate(int rate) { speaker_.SetRate(rate, platform::pc.Now(), platform::pc.speaker()); }

  // A key went down on the page; returns whether the show or the host took it (so that
  // the browser does not).
  bool KeyDown(uint32_t id, std::string_view key, std::string_view code, int modifiers) {
    const host::KeyPress press = PressOf(key, code, modifiers);
    host::KeyAction action = host::MapKeyPress(press);
    repeat_.Press(id, action, clock_.NowNs());
    switch (action.kind) {
      case host::KeyAction::Kind::kHotkey:
        switch (action.hotkey) {
          case host::Hotkey::kFullscreen:
          case host::Hotkey::kOverview:
          case host::Hotkey::kScreenshot:
          case host::Hotkey::kMute:
          case host::Hotkey::kHelp:
          case host::Hotkey::kRawScreenshot:
            PageHotkey(static_cast<int>(action.hotkey));
            return true;
          case host::Hotkey::kPause:
            TogglePause();
            return true;
          case host::Hotkey::kBack:
            SeekBy(-5);
            return true;
          case host::Hotkey::kForward:
            if (transport_.paused()) {
              Step();
            } else {
              SeekBy(5);
            }
            return true;
          case host::Hotkey::kNone:
            return false;
        }
      case host::KeyAction::Kind::kStroke:
      case host::KeyAction::Kind::kBreak:
        pending_.push_back(action);
        return true;
      case host::KeyAction::Kind::kNone:
        break;
    }
    // A character, as the layout types it.
    if (press.ctrl || press.alt || (modifiers & 8) != 0) return false;
    char32_t c = 0;
    if (key.empty() || host::DecodeUtf8(key, &c) != key.size()) return false;
    const std::vector<platform::Keystroke> strokes = host::MapText(key);
    repeat_.Typed(strokes);
    for (const platform::Keystroke& s : strokes) {
      action.kind = host::KeyAction::Kind::kStroke;
      action.stroke = s;
      pending_.push_back(action);
    }
    return !strokes.empty();
  }
  void KeyUp(uint32_t id) { repeat_.Release(id); }
  void ReleaseKeys() { repeat_.ReleaseAll(); }
  void SetOverview(bool on) { overview_ = on; }
  // Whether the page's URL may hold the run (not with pictures of the user's own, which a
  // link cannot carry).
  void SetLinked(bool on) {
    linked_ = on;
    link_changed_ = true;
  }

  // The run so far to the page's URL, when it changed.
  void ShowLink() {
    if (!link_changed_) return;
    link_changed_ = false;
    const std::string link = linked_ ? host::FormatRunLink(session_.RunSoFar()) : std::string();
    if (link == link_ && shown_link_) return;
    shown_link_ = true;
    link_ = link;
    PageRunLink(link.c_str());
  }

  // The timeline's requests, done at the next frame call.
  void TogglePause() {
    transport_.TogglePause();
    bar_text_.clear();
  }
  void Step() { transport_.Step(); }
  void SeekBy(int seconds) { transport_.SeekBy(static_cast<int64_t>(seconds) * static_cast<int64_t>(kSecondNs)); }
  void SeekToNs(uint64_t t_ns) { transport_.SeekTo(t_ns); }
  // The pointer over the bar at column x of its width (-1: gone), the button held or not;
  // returns what lies under it, for the page to show.
  std::string Pointer(int x, bool held) {
    hover_x_ = x;
    const int width = shown_width_;
    if (x < 0) {
      ShowBar();
      return "";
    }
    const uint64_t at = host::BarTimeAt(x, width, host::BarEndNs(marks_, frame_ns_));
    if (held) transport_.SeekTo(at);
    ShowBar();
    return "go to " + host::TimeText(at, marks_);
  }
  // Where the run stands, as JSON: {"t": seconds, "frame": n, "paused": bool, "reached":
  // seconds, "marks": [{"t", "kind", "label"}]}.
  std::string TimelineJson() const {
    static constexpr const char* kKinds[] = {"picture", "opening", "pass", "closing"};
    char head[160];
    std::snprintf(head, sizeof head, "{\"t\":%.9f,\"frame\":%llu,\"paused\":%s,\"reached\":%.9f,\"marks\":[",
                  frame_ns_ / 1e9, static_cast<unsigned long long>(platform::pc.frame_index()),
                  transport_.paused() ? "true" : "false", marks_.reached_ns() / 1e9);
    std::string json = head;
    for (const host::StageMark& m : marks_.marks()) {
      char t[32];
      std::snprintf(t, sizeof t, "%.9f", m.t_ns / 1e9);
      if (json.back() != '[') json += ',';
      json += std::string("{\"t\":") + t + ",\"kind\":\"" + kKinds[static_cast<int>(m.kind)] + "\",\"label\":\"" +
              m.label + "\"}";
    }
    return json + "]}";
  }
  // The picture last presented, as an indexed image.
  host::IndexedImage shown() const {
    switch (shown_mode_) {
      case Shown::kView: return live_.have() ? live_.Image() : host::IndexedImage{};
      case Shown::kOverview: return overview_image_;
      default: return {};  // the text screen is not an indexed picture
    }
  }

 private:
  void DeliverPageKeys() {
    repeat_.Due(clock_.NowNs(), &pending_);
    for (const host::KeyAction& action : pending_) {
      // A key sets the run's course from here: the marks it no longer passes go, and the
      // link holds it.
      if (action.kind == host::KeyAction::Kind::kBreak) {
        marks_.Branch(frame_ns_);
        session_.PressBreak();
        link_changed_ = true;
      } else if (action.kind == host::KeyAction::Kind::kStroke) {
        marks_.Branch(frame_ns_);
        session_.PressKey(action.stroke);
        link_changed_ = true;
      }
    }
    pending_.clear();
  }

  // Hands the frame's picture to the canvas when it differs from what the canvas shows: the
  // display's picture through the live picture (composed only when its generation moved,
  // converted only where rows changed), the overview or the text screen when their generation
  // moved, any of them when the overview was switched on or off. Returns whether it did.
  bool Show(const platform::FrameSource& frame) {
    const Shown mode = frame.Text() && !overview_ ? Shown::kText : overview_ ? Shown::kOverview : Shown::kView;
    const bool switched = mode != shown_mode_;
    shown_mode_ = mode;
    presented_overview_ = overview_;
    switch (mode) {
      case Shown::kView: {
        if (switched) live_.Forget();
        if (!live_.Take(frame)) return false;
        shown_width_ = kFrameWidth;
        const uint32_t* pixels = live_.blank() ? rgba_view_.Fill(0xFF000000u)
                                               : rgba_view_.Convert(live_.indices().data(), RgbaTable(live_.palette()));
        PagePresent(reinterpret_cast<const uint8_t*>(pixels), kFrameWidth, kFrameHeight);
        return true;
      }
      case Shown::kOverview: {
        // The window's overview: the virtual screen with its quadrants named and the view
        // outlined, beside the view as the display shows it.
        if (switched) live_.Forget();
        live_.Take(frame);
        if (!switched && frame.Generation() == shown_generation_) return false;
        shown_generation_ = frame.Generation();
        overview_image_ = host::VirtualScreenImage(platform::pc);
        overview_canvas_.Compose(overview_image_, live_.Xrgb(), live_.blank(), overview_state_, &rgba_);
        for (uint32_t& c : rgba_) c = Rgba(c);
        shown_width_ = host::Overview::kWidth;
        PagePresent(reinterpret_cast<const uint8_t*>(rgba_.data()), host::Overview::kWidth, host::Overview::kHeight);
        return true;
      }
      case Shown::kText:
        if (!switched && frame.TextGeneration() == shown_generation_) return false;
        shown_generation_ = frame.TextGeneration();
        shown_width_ = kFrameWidth;
        rgba_.resize(static_cast<size_t>(platform::vga::kTextFrameWidth) * platform::vga::kTextFrameHeight);
        frame.TextXrgb(rgba_.data());
        for (uint32_t& c : rgba_) c = Rgba(c);
        PagePresent(reinterpret_cast<const uint8_t*>(rgba_.data()), platform::vga::kTextFrameWidth,
                    platform::vga::kTextFrameHeight);
        return true;
    }
    return false;
  }

  // Canvas pixels are bytes R, G, B, A: little-endian words 0xAABBGGRR.
  static uint32_t Rgba(uint32_t xrgb) { return 0xFF000000u | (xrgb & 0xFF) << 16 | (xrgb & 0xFF00) | (xrgb >> 16 & 0xFF); }
  const uint32_t* RgbaTable(const std::vector<uint32_t>& palette) {
    for (size_t i = 0; i < rgba_table_.size(); ++i) rgba_table_[i] = Rgba(i < palette.size() ? palette[i] : 0);
    return rgba_table_.data();
  }

  // The frame call waits here while paused, the speaker silent, until the page resumes,
  // steps, seeks or stops; keys typed meanwhile reach the show at this frame. The overview
  // switched on or off shows this frame so.
  void WhilePaused(uint64_t t_ns, const platform::FrameSource* frame) {
    sound_.SetMuted(true);
    ShowBar();
    while (transport_.paused() && !transport_.step_asked() && !transport_.seek_asked() && !stop_) {
      PageWait(1000);
      DeliverPageKeys();
      ShowLink();
      if (presented_overview_ != overview_ && frame != nullptr && Show(*frame)) ShowBar();
    }
    if (stop_) platform::pc.End(255);
    // Frames from here are paced from now on, with the sound as it stands.
    sound_.GoLive(t_ns, platform::pc.speaker());
    sound_.SetMuted(false);
    ShowBar();
  }

  // The bar for the frame on the display, handed over when it or its line changed.
  void ShowBar() {
    const int width = shown_width_;
    bar_.assign(static_cast<size_t>(width) * host::kBarRows, 0);
    host::DrawTimelineBar(bar_.data(), width, host::kBarRows, marks_, {frame_ns_, hover_x_});
    std::string text;
    if (transport_.paused()) {
      text = host::PausedText(frame_ns_, platform::pc.frame_index(), marks_);
    } else {
      // Whole seconds while the run plays, so that the line changes once a second.
      const uint64_t end_ns = std::max(marks_.reached_ns(), frame_ns_);
      char line[200];
      std::snprintf(line, sizeof line, "%llu s of %llu s (%s)", static_cast<unsigned long long>(frame_ns_ / kSecondNs),
                    static_cast<unsigned long long>(end_ns / kSecondNs), marks_.Describe(frame_ns_).c_str());
      text = line;
    }
    if (bar_ == bar_shown_ && text == bar_text_) return;
    bar_shown_ = bar_;
    bar_text_ = text;
    bar_rgba_.resize(bar_.size());
    for (size_t i = 0; i < bar_.size(); ++i) {
      const uint32_t c = bar_[i];
      bar_rgba_[i] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    PageBar(reinterpret_cast<const uint8_t*>(bar_rgba_.data()), width, host::kBarRows, text.c_str(),
            transport_.paused() ? 1 : 0);
  }

  PageClock clock_;
  PageSink sink_;
  host::SpeakerBlocks speaker_;
  host::LiveSound sound_{clock_, speaker_};
  host::KeyRepeat repeat_;
  std::vector<host::KeyAction> pending_;
  bool stop_ = false;
  bool overview_ = false;
  bool presented_overview_ = false;
  uint64_t bar_shown_at_ = 0;
  uint64_t last_change_at_ = 0;  // when the picture last changed, on the wall clock
  // The timeline.
  host::StageMarks marks_;
  host::Transport transport_;
  int hover_x_ = -1;
  uint64_t frame_ns_ = 0;  // the frame on the display
  std::vector<uint32_t> bar_, bar_shown_, bar_rgba_;
  std::string bar_text_;
  // The page's URL.
  bool linked_ = true;
  bool link_changed_ = true;
  bool shown_link_ = false;
  std::string link_;
  // What the canvas shows.
  enum class Shown { kNothing, kView, kOverview, kText };
  Shown shown_mode_ = Shown::kNothing;
  host::LivePicture live_;
  host::PixelPicture rgba_view_;
  std::array<uint32_t, 256> rgba_table_{};
  uint64_t shown_generation_ = 0;  // of the overview or the text screen shown
  host::IndexedImage overview_image_;
  host::Overview overview_canvas_;
  host::OverviewState overview_state_;  // the view's place and the quadrants' pictures
  int shown_width_ = kFrameWidth;
  std::vector<uint32_t> rgba_;
  host::Session session_;  // last: the run ends before what the page holds of it goes
};

PageSession* session = nullptr;
int sample_rate = 0;     // of the page's audio; 0 for none
int screenshots = 1;     // the number of the next screenshot's name

// Pictures of the user's own: the bundled set with the user's files in their places.
constexpr const char* kBundledDir = "/pictures";
constexpr const char* kOwnDir = "/own";

// How each picture of the set is made from an image: the two shown first with colours of
// their own (the show loads their palettes), the two shown in the attract loop remapped
// onto the palette in force there, the second picture's.
struct OwnPicture {
  const char* name;
  lostool::Format format;
  bool packed;
  bool remapped;
};
constexpr OwnPicture kOwnPictures[] = {
    {"schutz.los", lostool::Format::kText, true, false},
    {"wirkungs.los", lostool::Format::kPcx, false, false},
    {"sinn.los", lostool::Format::kText, false, true},
    {"nutz.los", lostool::Format::kPcx, false, true},
};

// The machine that the user's pictures are encoded and checked on: one of their own, since
// the show may be running on the show's PC.
platform::Machine& PictureMachine() {
  static platform::Machine machine;
  return machine;
}

}  // namespace

extern "C" {

// Plays the show with the command-line options in `args` (one a line) and returns its exit
// status; 64 with the option's message on standard error when one is bad. With `linked`
// the page's URL holds the run as it goes.
EMSCRIPTEN_KEEPALIVE int quadshow_run(const char* args, int linked) {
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
  page.SetSampleRate(sample_rate);
  page.SetLinked(linked != 0);
  session = &page;
  const int status = page.Run();
  // The slots drawn on the way to a seek's target, which the run may have ended before.
  page.ShowLink();
  page.ShowEnd();
  session = nullptr;
  return status;
}

// The options for quadshow_run that play the run a link's fragment holds: "" on its first
// line and the options on the others, or on the first line alone what is wrong with it.
EMSCRIPTEN_KEEPALIVE const char* quadshow_link_options(const char* fragment) {
  static std::string text;
  host::RunFile run;
  text = host::ParseRunLink(fragment, &run);
  if (!text.empty()) return text.c_str();
  auto add = [](std::string_view option, const std::string& value) { text += "\n--" + std::string(option) + "\n" + value; };
  add("time", host::FormatTimeOfDay(*run.time));
  if (run.seed) add("seed", std::to_string(*run.seed));
  if (!run.machine.empty()) add("machine", run.machine);
  if (run.open_slot != 0) add("open", std::to_string(run.open_slot));
  if (run.close_slot != 0) add("close", std::to_string(run.close_slot));
  // Given even when empty: a run without keys gets none.
  add("keys", run.keys);
  if (run.until_ns) add("until", host::FormatScriptTime({0, *run.until_ns}));
  return text.c_str();
}

// The keys of the show and of the page, as --help and the window's help tell them, as JSON:
// [{"title", "lines": [{"keys", "what"}], "note"}].
EMSCRIPTEN_KEEPALIVE const char* quadshow_key_help() {
  static std::string json;
  auto quoted = [](std::string_view text) {
    std::string q = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\"";
  };
  json = "[";
  for (const host::KeyHelpSection& section : host::KeyHelp(host::KeyHelpFront::kPage)) {
    if (json.size() > 1) json += ",";
    json += "{\"title\":" + quoted(section.title) + ",\"note\":" + quoted(section.note) + ",\"lines\":[";
    for (const host::KeyHelpLine& line : section.lines) {
      if (json.back() != '[') json += ",";
      json += "{\"keys\":" + quoted(line.keys) + ",\"what\":" + quoted(line.what) + "}";
    }
    json += "]}";
  }
  json += "]";
  return json.c_str();
}

// The timeline: pause or resume, one frame on while paused, a seek to a virtual time or by
// whole seconds from the frame on the display.
EMSCRIPTEN_KEEPALIVE void quadshow_pause() {
  if (session != nullptr) session->TogglePause();
}
EMSCRIPTEN_KEEPALIVE void quadshow_step() {
  if (session != nullptr) session->Step();
}
EMSCRIPTEN_KEEPALIVE void quadshow_seek(double seconds) {
  if (session != nullptr && seconds >= 0 && seconds <= static_cast<double>(host::kLongestVirtualSeconds)) {
    session->SeekToNs(static_cast<uint64_t>(std::llround(seconds * 1e9)));
  }
}
EMSCRIPTEN_KEEPALIVE void quadshow_seek_by(int seconds) {
  if (session != nullptr) session->SeekBy(seconds);
}
// The pointer at column x of the bar (-1: it left), its button held or not (a click or a
// drag seeks there); returns the time and stage under it.
EMSCRIPTEN_KEEPALIVE const char* quadshow_bar_pointer(int x, int held) {
  static std::string text;
  text = session != nullptr ? session->Pointer(x, held != 0) : "";
  return text.c_str();
}
// Where the run stands (PageSession::TimelineJson), or "null" between runs.
EMSCRIPTEN_KEEPALIVE const char* quadshow_timeline() {
  static std::string text;
  text = session != nullptr ? session->TimelineJson() : "null";
  return text.c_str();
}

// Ends the run at its next frame, as closing the window does (status 255).
EMSCRIPTEN_KEEPALIVE void quadshow_stop() {
  if (session != nullptr) session->Stop();
}

// Shows the whole virtual screen instead of the display's window, or the window again.
EMSCRIPTEN_KEEPALIVE void quadshow_overview(int on) {
  if (session != nullptr) session->SetOverview(on != 0);
}

// Where a picture of src_w x src_h goes on a surface of out_w x out_h device pixels, by the
// geometry rule of every front end (4:3, whole output rows a row where there is room):
// x, y, width, height.
EMSCRIPTEN_KEEPALIVE const int* quadshow_fit(int src_w, int src_h, int out_w, int out_h) {
  static int place[4];
  const host::Rect r = host::FitPicture(src_w, src_h, out_w, out_h, true);
  place[0] = r.x;
  place[1] = r.y;
  place[2] = r.w;
  place[3] = r.h;
  return place;
}

// The sample rate of the page's audio (0: no sound), for the run under way and the next.
EMSCRIPTEN_KEEPALIVE void quadshow_set_sample_rate(int rate) {
  sample_rate = rate;
  if (session != nullptr) session->SetSampleRate(rate);
}

// A key went down or up on the show; `modifiers` has Ctrl as 1, Alt 2, Shift 4, Meta 8.
// Returns 1 when the show or the host took the key.
EMSCRIPTEN_KEEPALIVE int quadshow_key_down(uint32_t id, const char* key, const char* code, int modifiers) {
  return session != nullptr && session->KeyDown(id, key, code, modifiers) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void quadshow_key_up(uint32_t id) {
  if (session != nullptr) session->KeyUp(id);
}
// The show lost the keyboard's focus: no key is held any more.
EMSCRIPTEN_KEEPALIVE void quadshow_keys_released() {
  if (session != nullptr) session->ReleaseKeys();
}

// Writes the picture last presented as an indexed PNG with the pixel shape of the 4:3
// screen into /screenshots; returns its path, or "" with the reason on standard error.
EMSCRIPTEN_KEEPALIVE const char* quadshow_screenshot() {
  static std::string path;
  path.clear();
  if (session == nullptr || session->shown().pixels.empty()) {
    std::fprintf(stderr, "quadshow: screenshot: no picture yet\n");
    return "";
  }
  std::error_code ignored;
  std::filesystem::create_directories("/screenshots", ignored);
  std::string written;
  const std::string error = host::SaveScreenshot("/screenshots", session->shown(), &screenshots, &written);
  if (!error.empty()) {
    std::fprintf(stderr, "quadshow: screenshot: %s\n", error.c_str());
    return "";
  }
  path = written;
  return path.c_str();
}

// Makes the folder of the user's pictures anew, with the bundled pictures in it.
EMSCRIPTEN_KEEPALIVE void quadshow_own_begin() {
  std::error_code ignored;
  std::filesystem::remove_all(kOwnDir, ignored);
  std::filesystem::create_directories(kOwnDir, ignored);
  for (const OwnPicture& p : kOwnPictures) {
    std::filesystem::copy_file(std::string(kBundledDir) + "/" + p.name, std::string(kOwnDir) + "/" + p.name, ignored);
  }
}

// Makes picture `name` of the user's set from rgba (width x height, already laid over
// black) as `lostool encode` does; returns "" or the reason it failed. It may be called
// while the show plays.
EMSCRIPTEN_KEEPALIVE const char* quadshow_own_encode(const char* name, const uint8_t* rgba, int width, int height) {
  static std::string error;
  error.clear();
  const OwnPicture* picture = nullptr;
  for (const OwnPicture& p : kOwnPictures) {
    if (std::string_view(p.name) == name) picture = &p;
  }
  if (picture == nullptr || width <= 0 || height <= 0) {
    error = std::string(name) + ": not a picture of the show";
    return error.c_str();
  }
  lostool::RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < image.rgb.size() / 3; ++i) {
    for (int c = 0; c < 3; ++c) image.rgb[i * 3 + c] = rgba[i * 4 + c];
  }
  lostool::EncodeRequest request;
  request.format = picture->format;
  request.packed = picture->packed;
  lostool::RenderResult source;
  if (picture->remapped) {
    lostool::RenderRequest render;
    render.path = std::string(kOwnDir) + "/wirkungs.los";
    source = lostool::RenderFile(PictureMachine(), render);
    if (source.status != 0 || !source.refused.empty()) {
      error = "wirkungs.los, whose palette the picture takes, does not load";
      return error.c_str();
    }
    request.palette = &source.dac;
  }
  std::string bytes;
  error = lostool::EncodeImage(image, request, &bytes);
  if (error.empty()) error = lostool::WriteWholeFile(std::string(kOwnDir) + "/" + name, bytes);
  return error.c_str();
}

// The user's set checked as `lostool check` checks it: the findings, one a line, then the
// verdict. It may be called while the show plays.
EMSCRIPTEN_KEEPALIVE const char* quadshow_own_check() {
  static std::string text;
  const lostool::CheckReport report = lostool::CheckPictureSet(PictureMachine(), kOwnDir);
  text.clear();
  for (const lostool::Finding& f : report.findings) {
    text += std::string(f.problem ? "problem: " : "note: ") + f.text + "\n";
  }
  text += report.Works() ? "a working picture set" : "not a working picture set";
  return text.c_str();
}

}  // extern "C"
