// The web host: the show in a page. The emulated PC runs on the browser's main thread and
// hands over each frame's display start; there the host takes the page's keys, presents
// the frame on the canvas (page_canvas.h), hands the speaker's samples to the audio worklet
// (a LiveSound over SpeakerBlocks) and sleeps (emscripten_sleep, with ASYNCIFY) until the
// wall clock reaches the frame's virtual time. So the show's busy polling stays as it is,
// and the browser gets its turn once a frame.
//
// The page (page.js) provides the Module.quadshow* functions called here; it calls the
// exported quadshow_* functions below, and those of page_json.cpp (the key help) and
// own_pictures.cpp (pictures of the user's own).
//
// The timeline, the keys to the show and the sound's going live are the live player's
// (host/live_player.h), as in the window: the page's requests (pause, step, seek, the bar's
// pointer) are only noted when the page makes them, and done at the next frame call, where
// the session may make the run again from its start (a seek back does not return from
// there); while paused the frame call waits for the page (PageWait). The page's URL holds
// the run so far (RunSoFar as a link), rewritten whenever a key or a slot drawn changes it.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/png.h"
#include "host/files/trace.h"
#include "host/live_player.h"
#include "host/realtime/geometry.h"
#include "host/realtime/key_map.h"
#include "host/realtime/live_sound.h"
#include "host/realtime/on_screen_display.h"
#include "host/realtime/overview.h"
#include "host/realtime/pacer.h"
#include "host/realtime/screenshot.h"
#include "host/realtime/speaker_blocks.h"
#include "host/realtime/timeline_bar.h"
#include "host/realtime/transport.h"
#include "host/run/options.h"
#include "host/run/run_file.h"
#include "host/session.h"
#include "host/text/cp437.h"
#include "platform/machine.h"
#include "web/page_canvas.h"
#include "web/page_json.h"
#include "web/page_keys.h"

namespace {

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
EM_JS(void, PageEvent, (const char* json), { Module.quadshowEvent(UTF8ToString(json)); });
EM_JS(void, PageConsoleLine, (const char* text), { Module.quadshowConsole(UTF8ToString(text)); });
// A command of the table that the page does itself, by its name ("fullscreen", "mute").
EM_JS(void, PageCommand, (const char* name), { Module.quadshowCommand(UTF8ToString(name)); });
// The key of the show waiting in the keyboard buffer ("" when none), as the window says it.
EM_JS(void, PageWaiting, (const char* text), { Module.quadshowWaiting(UTF8ToString(text)); });
// The timeline bar under the picture (rgba, width x height), the line beside it and what lies
// under the pointer ("" when it is not over the bar).
EM_JS(void, PageBar, (const uint8_t* rgba, int width, int height, const char* text, int paused, const char* under), {
  Module.quadshowBar(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, UTF8ToString(text), paused,
                     UTF8ToString(under));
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

class PageSession : public host::Frontend {
 public:
  explicit PageSession(host::Options options)
      : speaker_(sink_, options.sound), session_(std::move(options), this) {}

  int Run() { return session_.Run(); }

  // The clock and the sound start over at this frame.
  void WentLive(uint64_t t_ns) override { player_.WentLive(t_ns); }

  void Frame(uint64_t t_ns, const platform::FrameSource* frame) override {
    if (stop_) session_.End(255);
    if (!player_.Reached(t_ns)) return;
    DeliverPageKeys();
    // Only a picture that changed is composed and handed over.
    const bool changed = frame != nullptr && canvas_.Show(*frame, overview_, overview_state_);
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
    const bool onward = player_.Seek(nullptr);  // back: the run is made again and this does not return
    if (player_.paused()) WhilePaused(t_ns, onward, frame);
  }

  void Speaker(uint64_t t_ns, platform::SpeakerState state) override { player_.Speaker(t_ns, state); }

  // The console is the text screen under the picture.
  bool ConsoleLine(uint64_t, std::string_view line) override {
    PageConsoleLine(host::Cp437ToUtf8(line).c_str());
    return true;
  }

  void Event(const platform::Event& event) override {
    player_.Event(event);
    overview_state_.OnEvent(event);
    if (event.kind == platform::Event::Kind::kOpen || event.kind == platform::Event::Kind::kClose) link_changed_ = true;
    PageEvent(host::TraceLine(event).c_str());
  }

  void RunAgain() override {
    player_.RunAgain();
    link_changed_ = true;  // the keys pressed before a seek back are on the timeline now
    overview_state_ = {};
    PageRunAgain();
  }

  void Stop() { stop_ = true; }
  void ShowEnd() { canvas_.ShowEnd(); }
  // Sound from now on at this sample rate (the page's audio may get ready after the run
  // began: the samples before now are made and dropped, so that the sound keeps its time).
  void SetSampleRate(int rate) { speaker_.SetRate(rate, session_.Now(), session_.speaker()); }

  // A key went down on the page; returns whether the show or the host took it (so that
  // the browser does not).
  bool KeyDown(uint32_t id, std::string_view key, std::string_view code, int modifiers) {
    host::KeyAction action = host::MapKeyPress(web::PressOf(key, code, modifiers), host::Front::kPage);
    repeat_.Press(id, action, clock_.NowNs());
    switch (action.kind) {
      case host::KeyAction::Kind::kCommand:
        Do(action.command);
        return true;
      case host::KeyAction::Kind::kStroke:
      case host::KeyAction::Kind::kBreak:
        pending_.push_back(action);
        return true;
      case host::KeyAction::Kind::kNone:
        break;
    }
    const std::vector<platform::Keystroke> strokes = web::TypedBy(key, modifiers);
    repeat_.Typed(strokes);
    for (const platform::Keystroke& s : strokes) pending_.push_back({host::KeyAction::Kind::kStroke, s, host::Command::kNone});
    return !strokes.empty();
  }
  void KeyUp(uint32_t id) { repeat_.Release(id); }
  void ReleaseKeys() { repeat_.ReleaseAll(); }
  void SetOverview(bool on) { overview_ = on; }
  void SetLook(host::Look look, int width, int height) { canvas_.SetLook(look, width, height); }
  // Whether the run plays the bundled pictures; with pictures of the user's own, which a
  // link cannot carry, the link says so (pictures=own).
  void SetLinked(bool on) {
    linked_ = on;
    link_changed_ = true;
  }

  // The run so far to the page's URL, when it changed.
  void ShowLink() {
    if (!link_changed_) return;
    link_changed_ = false;
    host::RunFile run = session_.RunSoFar();
    run.own_pictures = !linked_;
    const std::string link = host::FormatRunLink(run);
    if (link == link_ && shown_link_) return;
    shown_link_ = true;
    link_ = link;
    PageRunLink(link.c_str());
  }

  // A command of the table, from a key or a control of the page: the live player's are
  // noted for the next frame call, the page's own the page does.
  void Do(host::Command command) {
    if (player_.Do(command, nullptr)) {
      bar_text_.clear();
      return;
    }
    if (const host::CommandEntry* entry = host::FindCommand(command)) PageCommand(std::string(entry->name).c_str());
  }
  host::Transport& transport() { return player_.transport(); }
  // The pointer over the bar at column x of its width (-1: gone), the button held or not;
  // returns what lies under it, for the page to show.
  std::string Pointer(int x, bool held) {
    hover_x_ = x;
    if (held && x >= 0) player_.transport().SeekTo(PointedAt());
    ShowBar();
    return UnderPointer();
  }
  std::string TimelineJson() const {
    return web::TimelineJson(player_.marks(), player_.frame_ns(), session_.frame_index(), player_.paused());
  }
  // The picture last presented, as an indexed image.
  host::IndexedImage shown() const { return canvas_.Image(); }

 private:
  // The page's keys, held since the last frame call and repeated, to the show: each sets the
  // run's course from here, which the link holds from the press on (the key reaches the
  // keyboard only when the machine goes on).
  void DeliverPageKeys() {
    ShowWaiting();
    repeat_.Due(clock_.NowNs(), &pending_);
    for (const host::KeyAction& action : pending_) {
      // A held key's command repeats here (a seek, a step); its first press was done at once.
      if (action.kind == host::KeyAction::Kind::kCommand) {
        Do(action.command);
        continue;
      }
      player_.Press(action);
      if (action.kind == host::KeyAction::Kind::kBreak || action.kind == host::KeyAction::Kind::kStroke) {
        link_changed_ = true;
      }
    }
    pending_.clear();
  }

  // The frame call waits here while paused, the speaker silent, until the page resumes,
  // steps, seeks or stops; keys typed meanwhile reach the show at this frame. The overview
  // switched on or off shows this frame so.
  void WhilePaused(uint64_t t_ns, bool onward, const platform::FrameSource* frame) {
    ShowBar();
    player_.WhilePaused(t_ns, onward, nullptr, [&] {
      PageWait(1000);
      if (stop_) session_.End(255);
      DeliverPageKeys();
      ShowLink();
      if ((canvas_.overview() != overview_ || canvas_.look_changed()) && frame != nullptr &&
          canvas_.Show(*frame, overview_, overview_state_)) {
        ShowBar();
      }
    });
    ShowBar();
  }

  // The key of the show waiting for the end of the pass, when that changed.
  void ShowWaiting() {
    const platform::Keyboard& keyboard = session_.keyboard();
    std::string text;
    if (keyboard.Count() > 0 && !keyboard.BreakRaised()) {
      text = host::WaitingKeyName(keyboard.Front().code, keyboard.Front().scan) + " waiting - read at the end of the pass";
    }
    if (text == waiting_) return;
    waiting_ = text;
    PageWaiting(text.c_str());
  }

  // The moment under the pointer on the bar, which stretches as the run goes on.
  uint64_t PointedAt() const {
    return host::BarTimeAt(hover_x_, canvas_.width(), host::BarEndNs(player_.marks(), player_.frame_ns()));
  }
  std::string UnderPointer() const {
    return hover_x_ < 0 ? "" : "go to " + host::TimeText(PointedAt(), player_.marks());
  }

  // The bar for the frame on the display, handed over when it or its lines changed.
  void ShowBar() {
    const int width = canvas_.width();
    const host::StageMarks& marks = player_.marks();
    const uint64_t frame_ns = player_.frame_ns();
    bar_.assign(static_cast<size_t>(width) * host::kBarRows, 0);
    host::DrawTimelineBar(bar_.data(), width, host::kBarRows, marks, {frame_ns, hover_x_});
    std::string text;
    if (player_.paused()) {
      text = player_.transport().Status(session_.frame_index(), marks);
    } else {
      // Whole seconds while the run plays, so that the line changes once a second.
      const uint64_t end_ns = std::max(marks.reached_ns(), frame_ns);
      char line[200];
      std::snprintf(line, sizeof line, "%llu s of %llu s (%s)", static_cast<unsigned long long>(frame_ns / kSecondNs),
                    static_cast<unsigned long long>(end_ns / kSecondNs), marks.Describe(frame_ns).c_str());
      text = line;
      if (player_.speed() != host::Transport::kNormal) text += " at " + host::SpeedText(player_.speed());
    }
    const std::string under = UnderPointer();
    if (bar_ == bar_shown_ && text == bar_text_ && under == under_text_) return;
    bar_shown_ = bar_;
    bar_text_ = text;
    under_text_ = under;
    for (uint32_t& c : bar_) c = web::Rgba(c);
    PageBar(reinterpret_cast<const uint8_t*>(bar_.data()), width, host::kBarRows, text.c_str(), player_.paused() ? 1 : 0,
            under.c_str());
  }

  PageClock clock_;
  PageSink sink_;
  host::SpeakerBlocks speaker_;
  host::LiveSound sound_{clock_, speaker_};
  // The timeline, the keys to the show, the sound's going live (session_ is made after it,
  // and used only once the run plays).
  host::LivePlayer player_{session_, sound_, false};
  host::KeyRepeat repeat_;
  std::vector<host::KeyAction> pending_;
  bool stop_ = false;
  bool overview_ = false;  // asked by the page
  uint64_t bar_shown_at_ = 0;
  uint64_t last_change_at_ = 0;  // when the picture last changed, on the wall clock
  int hover_x_ = -1;
  std::vector<uint32_t> bar_, bar_shown_;
  std::string bar_text_;
  std::string under_text_;  // what lies under the pointer, as last said
  std::string waiting_;  // the key waiting, as last said
  // The page's URL.
  bool linked_ = true;
  bool link_changed_ = true;
  bool shown_link_ = false;
  std::string link_;
  web::PageCanvas canvas_{host::Session::machine()};
  host::OverviewState overview_state_;  // the view's place and the quadrants' pictures
  host::Session session_;  // last: the run ends before what the page holds of it goes
};

PageSession* session = nullptr;
// How the run in progress, or the last, is presented (its options' --no-aspect, --look, ...).
host::Presentation presentation;
int sample_rate = 0;     // of the page's audio; 0 for none
int screenshots = 1;     // the number of the next screenshot's name
// The overview asked by the page, the look, and the size of the picture's place in device
// pixels, for every run.
bool overview = false;
host::Look look = host::Look::kPlain;
int look_width = 1600, look_height = 1200;

}  // namespace

extern "C" {

// Plays the show with the command-line options in `args` (one a line) and returns its exit
// status; 64 with the option's message on standard error when one is bad. With `linked`
// the page's URL holds the run as it goes.
EMSCRIPTEN_KEEPALIVE int quadshow_run(const char* args, int linked) {
  std::vector<std::string> words = {"quadshow"};
  // Every line is a word, the last too when it is empty (the value of `keys=`).
  for (std::string_view rest(args); !rest.empty() || words.size() > 1;) {
    const size_t end = rest.find('\n');
    words.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  host::Options options;
  const int parsed = host::ParseOptions(static_cast<int>(argv.size()), argv.data(), &options);
  if (parsed >= 0) return parsed;
  presentation = options.presentation;
  PageSession page(std::move(options));
  page.SetSampleRate(sample_rate);
  page.SetLook(look, look_width, look_height);
  page.SetOverview(overview);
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

// The timeline: pause or resume, one frame on while paused, a seek to a virtual time or by
// whole seconds from the frame on the display.
EMSCRIPTEN_KEEPALIVE void quadshow_pause() {
  if (session != nullptr) session->Do(host::Command::kPause);
}
EMSCRIPTEN_KEEPALIVE void quadshow_step() {
  if (session != nullptr) session->transport().Step();
}
// A command of the table by its name (the page's controls): the live player's or, sent back
// to the page, its own.
EMSCRIPTEN_KEEPALIVE void quadshow_command(const char* name) {
  if (session == nullptr) return;
  for (const host::CommandEntry& e : host::Commands()) {
    if (e.name == name) session->Do(e.command);
  }
}
EMSCRIPTEN_KEEPALIVE void quadshow_seek(double seconds) {
  if (session != nullptr && seconds >= 0 && seconds <= static_cast<double>(host::kLongestVirtualSeconds)) {
    session->transport().SeekTo(static_cast<uint64_t>(std::llround(seconds * 1e9)));
  }
}
EMSCRIPTEN_KEEPALIVE void quadshow_seek_by(int seconds) {
  if (session != nullptr) session->transport().SeekBy(static_cast<int64_t>(seconds) * static_cast<int64_t>(kSecondNs));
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

// Shows the whole virtual screen instead of the display's window, or the window again, for
// the run under way and the next.
EMSCRIPTEN_KEEPALIVE void quadshow_overview(int on) {
  overview = on != 0;
  if (session != nullptr) session->SetOverview(overview);
}

// Where a picture of src_w x src_h goes on a surface of out_w x out_h device pixels, by the
// geometry rule of every front end (whole output rows a row where there is room, 4:3 unless
// the run's presentation says --no-aspect): x, y, width, height.
EMSCRIPTEN_KEEPALIVE const int* quadshow_fit(int src_w, int src_h, int out_w, int out_h) {
  static int place[4];
  const host::Rect r = host::FitPicture(src_w, src_h, out_w, out_h, presentation.aspect);
  place[0] = r.x;
  place[1] = r.y;
  place[2] = r.w;
  place[3] = r.h;
  return place;
}

// The presentation of the run under way, for the page's canvas: {"scale", "aspect",
// "scaling", "look"}, the names as the options give them.
EMSCRIPTEN_KEEPALIVE const char* quadshow_presentation() {
  static std::string json;
  json = "{\"scale\":" + std::to_string(presentation.scale) + ",\"aspect\":" + (presentation.aspect ? "true" : "false") +
         ",\"scaling\":\"" + host::ScalingName(presentation.scaling) + "\",\"look\":\"" +
         host::LookName(presentation.look) + "\"}";
  return json.c_str();
}

// The look (1: crt, 0: plain) and the size in device pixels of the picture's place, which
// the crt look is made at, for the run under way and the next.
EMSCRIPTEN_KEEPALIVE void quadshow_set_look(int crt, int width, int height) {
  look = crt != 0 ? host::Look::kCrt : host::Look::kPlain;
  look_width = width;
  look_height = height;
  if (session != nullptr) session->SetLook(look, width, height);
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

}  // extern "C"
