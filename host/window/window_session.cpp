#include "host/window/window_session.h"

#include <cstdio>
#include <cstring>

#include "host/dump.h"
#include "host/realtime/screenshot.h"
#include "platform/machine.h"

namespace host {

using platform::pc;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kAudioRate = 48000;
constexpr int kAudioBuffer = 480;  // 10 ms

}  // namespace

WindowSession::WindowSession(Options options, const QsDriver* driver)
    : Session(std::move(options)), driver_(driver) {
  overview_ = this->options().overview;
  feed_ = std::make_unique<SpeakerFeed>(pacer_, kAudioRate, this->options().speaker_filter);
  feed_->SetMuted(this->options().mute);
  indexed_.assign(kWidth * kHeight, 0);
  indexed_new_ = indexed_;
  palette_.assign(256, 0);
  palette_new_ = palette_;
  xrgb_.assign(kWidth * kHeight, 0);
}

WindowSession::~WindowSession() {
  if (audio_ != nullptr && end_ns_) {
    // After the show's own end its last sound is let play out (a device that takes no
    // samples is not waited for long).
    const uint64_t give_up = WallClock::System().NowNs() + 300'000'000;
    while (feed_->rendered_ns() < *end_ns_ && WallClock::System().NowNs() < give_up) {
      WallClock::System().SleepUntilNs(WallClock::System().NowNs() + 5'000'000);
    }
  }
  if (audio_ != nullptr) driver_->audio_close(audio_);
  if (video_ != nullptr) driver_->video_close(video_);
}

std::string WindowSession::Open() {
  QsVideoSettings s{};
  s.title = "quadshow";
  s.width = overview_ ? Overview::kWidth : kWidth;
  s.height = overview_ ? Overview::kHeight : kHeight;
  s.scale = overview_ ? std::max(1, options().scale / 2) : options().scale;
  s.aspect = options().aspect;
  s.fullscreen = options().fullscreen;
  char error[256] = "";
  video_ = driver_->video_open(&s, error, sizeof error);
  if (video_ == nullptr) return error;
  audio_ = driver_->audio_open(kAudioRate, kAudioBuffer, FillAudio, this, error, sizeof error);
  if (audio_ == nullptr) std::fprintf(stderr, "quadshow: no sound: %s\n", error);
  return "";
}

void WindowSession::FillAudio(void* user, int16_t* samples, int count) {
  static_cast<WindowSession*>(user)->feed_->Fill(samples, static_cast<size_t>(count));
}

void WindowSession::OnSpeaker(uint64_t t_ns, platform::SpeakerState state) {
  if (!CatchingUp()) feed_->Change(t_ns, state);
}

void WindowSession::OnEvent(const platform::Event& event) {
  Session::OnEvent(event);
  using Kind = platform::Event::Kind;
  if (event.kind == Kind::kExit && event.a != 255) {
    end_ns_ = event.t_ns + SpeakerFeed::kMarginNs + 30'000'000;  // the device's buffers too
  } else if (event.kind == Kind::kView) {
    overview_state_.view_x = event.a;
    overview_state_.view_y = event.b;
  } else if (event.kind == Kind::kPicture) {
    const int quadrant = QuadrantAt(event.a, event.b);
    if (quadrant >= 0) overview_state_.pictures[quadrant] = event.text;
  }
}

void WindowSession::OnFrame(uint64_t t_ns, const platform::FrameSource* frame) {
  Session::OnFrame(t_ns, frame);
  if (CatchingUp()) {
    caught_up_ = false;
    return;
  }
  if (!caught_up_) {
    // Live from here: the speaker as the run has left it.
    caught_up_ = true;
    feed_->Change(t_ns, pc.speaker());
  }
  pacer_.WaitUntil(t_ns);
  feed_->Flush();
  TakeEvents();
  if (quit_) pc.End(255);
  if (frame != nullptr) Picture(*frame);
}

void WindowSession::TakeEvents() {
  QsEvent e;
  while (driver_->video_poll(video_, &e) != 0) {
    switch (e.kind) {
      case QS_EVENT_QUIT:
        quit_ = true;
        break;
      case QS_EVENT_KEY_DOWN: {
        // The system's own repeat is replaced by the keyboard's typematic (KeyRepeat), and
        // so is the text it types.
        after_repeat_ = e.repeat != 0;
        if (after_repeat_) break;
        const KeyPress press{static_cast<Key>(e.key), e.letter, e.ctrl != 0, e.alt != 0, e.shift != 0};
        const KeyAction action = MapKeyPress(press);
        repeat_.Press(e.id, action, e.time_ns);
        Act(action);
        break;
      }
      case QS_EVENT_KEY_UP:
        repeat_.Release(e.id);
        break;
      case QS_EVENT_TEXT: {
        if (after_repeat_) break;
        const std::vector<platform::Keystroke> strokes = MapText(e.text);
        repeat_.Typed(strokes);
        for (const platform::Keystroke& s : strokes) PressKey(s);
        break;
      }
      default:
        break;
    }
  }
  repeats_.clear();
  repeat_.Due(WallClock::System().NowNs(), &repeats_);
  for (const KeyAction& a : repeats_) Act(a);
}

void WindowSession::Act(const KeyAction& action) {
  switch (action.kind) {
    case KeyAction::Kind::kStroke:
      PressKey(action.stroke);
      break;
    case KeyAction::Kind::kBreak:
      PressBreak();
      break;
    case KeyAction::Kind::kHotkey:
      Hotkey(action.hotkey);
      break;
    case KeyAction::Kind::kNone:
      break;
  }
}

void WindowSession::Hotkey(host::Hotkey hotkey) {
  switch (hotkey) {
    case Hotkey::kFullscreen:
      driver_->video_set_fullscreen(video_, driver_->video_fullscreen(video_) == 0);
      break;
    case Hotkey::kOverview:
      overview_ = !overview_;
      if (have_picture_) Submit();
      break;
    case Hotkey::kScreenshot: {
      IndexedImage shot;
      shot.width = kWidth;
      shot.height = kHeight;
      if (blank_ || !have_picture_) {
        // The display is off: black.
        shot.pixels.assign(kWidth * kHeight, 0);
        shot.palette.assign(1, 0);
      } else {
        shot.pixels = indexed_;
        shot.palette = palette_;
      }
      std::string path;
      const std::string error = SaveScreenshot(".", shot, &next_screenshot_, &path);
      if (error.empty()) {
        std::fprintf(stderr, "quadshow: screenshot %s\n", path.c_str());
      } else {
        std::fprintf(stderr, "quadshow: screenshot: %s\n", error.c_str());
      }
      break;
    }
    case Hotkey::kMute:
      feed_->SetMuted(!feed_->muted());
      std::fprintf(stderr, "quadshow: sound %s\n", feed_->muted() ? "muted" : "on");
      break;
    case Hotkey::kNone:
      break;
  }
}

void WindowSession::Picture(const platform::FrameSource& frame) {
  bool changed = !have_picture_;
  const bool blank = frame.Blank();
  if (blank) {
    changed = changed || !blank_;
  } else {
    frame.Indexed(indexed_new_.data(), palette_new_.data());
    changed = changed || blank_ || indexed_new_ != indexed_ || palette_new_ != palette_;
    if (changed) {
      indexed_.swap(indexed_new_);
      palette_.swap(palette_new_);
    }
  }
  blank_ = blank;
  // In the overview the hidden quadrants count as well.
  if (overview_) {
    const auto& memory = pc.vga.Memory();
    const size_t size = static_cast<size_t>(kVirtualWidth) * kVirtualHeight;
    if (virtual_screen_.pixels.size() != size ||
        std::memcmp(virtual_screen_.pixels.data(), memory.data(), size) != 0 ||
        !std::equal(virtual_screen_.palette.begin(), virtual_screen_.palette.end(), pc.vga.dac.xrgb.begin())) {
      changed = true;
    }
  }
  if (!changed) return;
  have_picture_ = true;
  Submit();
}

void WindowSession::Submit() {
  if (blank_) {
    std::fill(xrgb_.begin(), xrgb_.end(), 0);
  } else {
    for (size_t i = 0; i < xrgb_.size(); ++i) xrgb_[i] = palette_[indexed_[i]];
  }
  if (!overview_) {
    driver_->video_submit(video_, xrgb_.data(), kWidth, kHeight, 1);
    return;
  }
  virtual_screen_ = VirtualScreenImage(pc);
  overview_canvas_.Compose(virtual_screen_, xrgb_.data(), blank_, overview_state_, &canvas_);
  driver_->video_submit(video_, canvas_.data(), Overview::kWidth, Overview::kHeight, 0);
}

}  // namespace host
