#include "host/window/window_session.h"

#include <cstdio>
#include <utility>
#include <cstring>

#include "host/files/dump.h"
#include "host/realtime/geometry.h"
#include "host/realtime/screenshot.h"
#include "host/run/key_help.h"
#include "host/run/key_script.h"
#include "host/run/message.h"
#include "platform/machine.h"
#include "platform/vga/registers.h"

namespace host {


namespace {

constexpr int kWidth = platform::vga::kFrameWidth;
constexpr int kHeight = platform::vga::kFrameHeight;
// How often the window takes its events on the way to a seek's target.
constexpr uint64_t kLookWhileSeekingNs = 20'000'000;
constexpr int kEarlyFrames = 2;  // the most frames taken ahead of the wall clock

}  // namespace

WindowSession::WindowSession(Options options, const QsDriver* driver)
    : session_(std::move(options), this),
      look_(session_.options().presentation.look),
      driver_(driver),
      sound_(session_.options().sound),
      player_(session_, sound_, session_.options().mute) {
  overview_ = session_.options().overview;
}

WindowSession::~WindowSession() {
  sound_.Close();  // with the window still open while the last sound plays out
  // Null when Open() was not called or did not get a window.
  if (video_ != nullptr) driver_->video_close(video_);
}

std::string WindowSession::Open() {
  title_ = "quadshow - " + HelpHint(Front::kWindow);
  Presentation presentation = session_.options().presentation;
  // The overview is twice as wide and tall: half the scale gives the window its size (and
  // without a scale, the largest that fits is found for the overview's own size).
  if (overview_ && presentation.scale > 0) presentation.scale = std::max(1, presentation.scale / 2);
  const QsVideoSettings s = VideoSettingsOf(presentation, title_.c_str(), overview_ ? Overview::kWidth : kWidth,
                                            overview_ ? Overview::kHeight : kHeight);
  char error[256] = "";
  video_ = driver_->video_open(&s, error, sizeof error);
  if (video_ == nullptr) return error;
  // Muted from the start, a run without a sound device says why only when sound is asked for.
  no_sound_ = sound_.Open(driver_);
  if (!no_sound_.empty() && !session_.options().mute) WriteMessage("quadshow: no sound: " + no_sound_);
  return "";
}

int WindowSession::HoldTextScreen(int status) {
  if (!player_.HoldsTextScreen(status)) return status;
  sound_.Close();
  // The display starts afresh: only the note that a key closes the window, outside the text
  // screen's pixels, and the help while asked for (also when asked for before the end).
  const bool help = display_.HelpShown();
  display_ = OnScreenDisplay{};
  display_.SetNote(kHeldNote);
  if (help) display_.SetHelp(Front::kWindow, true);
  layer_shown_ = false;
  driver_->video_submit_overlay(video_, nullptr, 0, 0);
  title_.clear();
  const std::string title = std::string("quadshow: ") + kHeldNote + " - " + HelpHint(Front::kWindow);
  driver_->video_set_title(video_, title.c_str());
  std::vector<uint32_t> text(platform::vga::kTextFrameWidth * platform::vga::kTextFrameHeight);
  const uint64_t start_ns = WallClock::System().NowNs();
  const uint64_t first_frame = session_.frame_index();
  uint64_t shown_phase = ~0ull;
  for (;;) {
    // The display goes on at 70 frames a second, the cursor blinking with it.
    const uint64_t frame = first_frame + (WallClock::System().NowNs() - start_ns) /
                                             platform::Machine::FrameStartNs(1);
    const uint64_t phase = frame / platform::vga::kCursorBlinkFrames;
    if (phase != shown_phase) {
      session_.ComposeText(text.data(), frame);
      Show(text.data(), platform::vga::kTextFrameWidth, platform::vga::kTextFrameHeight);
      shown_phase = phase;
    } else if (look_ == Look::kCrt && ShownSize(platform::vga::kTextFrameWidth, platform::vga::kTextFrameHeight) !=
                                          Size{crt_.width(), crt_.height()}) {
      Show(text.data(), platform::vga::kTextFrameWidth, platform::vga::kTextFrameHeight);  // the window's new size
    }
    QsEvent e;
    while (driver_->video_poll(video_, &e) != 0) {
      if (e.kind == QS_EVENT_QUIT || e.kind == QS_EVENT_MOUSE_DOWN || e.kind == QS_EVENT_TEXT) return status;
      if (e.kind != QS_EVENT_KEY_DOWN || e.repeat != 0) continue;
      // The window's own keys that work here go on working (the others do nothing); a key
      // that the show would have read closes it. A modifier alone is no key, as the BIOS has it.
      const KeyAction action = MapKeyPress({static_cast<Key>(e.key), e.letter, e.ctrl != 0, e.alt != 0, e.shift != 0});
      if (action.kind == KeyAction::Kind::kCommand) {
        if (WorksHeld(action.command, Front::kWindow)) HeldCommand(action.command, text);
      } else if (action.kind != KeyAction::Kind::kNone) {
        return status;
      }
    }
    // A signal ends the hold as it ends the run.
    if (Session::StopRequested()) return 255;
    const uint64_t now = WallClock::System().NowNs();
    if (display_.Changed(now)) {
      display_.Render(now, &layer_);
      driver_->video_submit_overlay(video_, layer_.data(), OnScreenDisplay::kWidth, OnScreenDisplay::kHeight);
    }
    WallClock::System().SleepUntilNs(now + 10'000'000);
  }
}

void WindowSession::HeldCommand(Command command, const std::vector<uint32_t>& text) {
  switch (command) {
    case Command::kFullscreen:
      Do(command);
      break;
    case Command::kHelp:
      display_.SetHelp(display_.HelpShown() ? std::nullopt : std::optional(Front::kWindow), true);
      break;
    case Command::kScreenshot:
    case Command::kRawScreenshot: {
      // Said in the note, so that nothing covers the text screen's rows.
      const std::string said =
          Screenshot(IndexedOf(text.data(), platform::vga::kTextFrameWidth, platform::vga::kTextFrameHeight),
                     command == Command::kRawScreenshot ? ScreenshotShape::kRaw : ScreenshotShape::kScreen);
      display_.SetNote(said.empty() ? kHeldNote : said + " - " + kHeldNote);
      break;
    }
    case Command::kLook:
      // The text screen in the other look, said in the note as well.
      look_ = look_ == Look::kCrt ? Look::kPlain : Look::kCrt;
      crt_.Forget();
      Show(text.data(), platform::vga::kTextFrameWidth, platform::vga::kTextFrameHeight);
      display_.SetNote(std::string(look_ == Look::kCrt ? "The crt look" : "The plain look") + " - " + kHeldNote);
      break;
    default:  // none that works here (WorksHeld)
      break;
  }
}

std::string WindowSession::Screenshot(const IndexedImage& shot, ScreenshotShape shape) {
  std::string path, dir;
  std::string error = ScreenshotFolder(session_.options().desktop, &dir);
  if (error.empty()) {
    error = SaveScreenshot(dir, shot, &next_screenshot_, &path, shape, look_);  // the look as the window shows it
  }
  if (error.empty()) {
    WriteMessage("quadshow: screenshot " + path);
    return "Screenshot " + path;
  }
  WriteMessage("quadshow: screenshot: " + error);
  return "";
}

void WindowSession::Waiting() {
  const std::string title = "quadshow: making the pictures - close to stop";
  if (title_ != title) {
    title_ = title;
    driver_->video_set_title(video_, title.c_str());
  }
  QsEvent e;
  while (driver_->video_poll(video_, &e) != 0) {
    if (e.kind == QS_EVENT_QUIT) Session::RequestStop();
  }
}

// The overview's state follows the events even while the overview is off, so that switching it on
// mid-show has the state at hand.
void WindowSession::Event(const platform::Event& event) {
  player_.Event(event);
  overview_state_.OnEvent(event);
}

void WindowSession::WentLive(uint64_t t_ns) {
  player_.WentLive(t_ns);
  ShowTitle();
}

void WindowSession::Frame(uint64_t t_ns, const platform::FrameSource* frame) {
  if (!player_.Reached(t_ns)) {
    WhileSeeking();
    return;
  }
  // While the picture stands still and the speaker is silent, two frames of three are taken
  // straight after the one before, up to two frames ahead of the wall clock: one wakeup for
  // three frames. Nothing of it can be seen or heard (a frame that changes the picture comes
  // at most two frames early, the speaker's changes reach the sound early, never late); a
  // key waits at most two frames longer.
  const bool early = taken_early_ < kEarlyFrames && picture_.still() && !session_.speaker().on && sound_.pacer().started();
  taken_early_ = early ? taken_early_ + 1 : 0;
  if (!early) sound_.pacer().WaitUntil(t_ns);
  sound_.Flush(t_ns);
  TakeEvents();
  if (quit_) session_.End(255);
  const bool onward = player_.Seek(&display_);
  if (frame != nullptr) Picture(*frame);
  FollowSize();
  UpdateDisplay();
  if (player_.paused()) WhilePaused(t_ns, onward);
}

void WindowSession::FollowSize() {
  // The crt look is made at the window's size: a new size makes it anew, picture or not.
  if (look_ == Look::kCrt && !overview_ && picture_.have() && ShownSize(kWidth, kHeight) != Size{crt_.width(), crt_.height()}) {
    Submit();
  }
}

Size WindowSession::ShownSize(int width, int height) const {
  int out_w = 0, out_h = 0;
  driver_->video_output_size(video_, &out_w, &out_h);
  const Presentation& p = session_.options().presentation;
  const Rect r = PlacePicture(width, height, out_w, out_h, p.aspect, p.scaling).rect;
  return {std::max(1, r.w), std::max(1, r.h)};
}

void WindowSession::Show(const uint32_t* pixels, int width, int height) {
  if (look_ != Look::kCrt) {
    driver_->video_submit(video_, pixels, width, height, 1);
    return;
  }
  const Size size = ShownSize(width, height);
  const CrtPicture::Rows rows = crt_.Render(pixels, width, height, size.w, size.h);
  driver_->video_submit_shown(video_, crt_.pixels(), size.w, size.h, rows.first, rows.empty() ? rows.first : rows.last,
                              width, height);
}

void WindowSession::UpdateDisplay() {
  FollowRun(display_, session_.keyboard(), player_.transport(), session_.frame_index(), player_.marks());
  const int w = overview_ ? Overview::kWidth : kWidth;
  const int h = overview_ ? Overview::kHeight : kHeight;
  const StageMarks& marks = player_.marks();
  display_.SetBar(OnBar(pointer_x_, pointer_y_, w, h)
                      ? "pointer " + TimeText(BarTimeAt(pointer_x_, w, BarEndNs(marks, player_.frame_ns())), marks) +
                            ", now " + TimeText(player_.frame_ns(), marks)
                      : "");
  const uint64_t now = WallClock::System().NowNs();
  if (!display_.Changed(now)) return;
  display_.Render(now, &layer_);
  if (display_.Visible(now)) {
    SubmitLayer();
    layer_shown_ = true;
  } else {
    if (layer_shown_) driver_->video_submit_overlay(video_, nullptr, 0, 0);
    layer_shown_ = false;
  }
}

void WindowSession::SubmitLayer() {
  if (!overview_) {
    driver_->video_submit_overlay(video_, layer_.data(), OnScreenDisplay::kWidth, OnScreenDisplay::kHeight);
    return;
  }
  // Over the overview the layer keeps its text's shape, at the overview's left.
  WidenLayerForOverview(layer_.data(), OnScreenDisplay::kWidth, OnScreenDisplay::kHeight, &wide_layer_);
  driver_->video_submit_overlay(video_, wide_layer_.data(), OverviewLayerWidth(OnScreenDisplay::kWidth),
                                OnScreenDisplay::kHeight);
}

void WindowSession::WhilePaused(uint64_t t_ns, bool onward) {
  ShowTitle();
  player_.WhilePaused(t_ns, onward, &display_, [this] {
    WallClock::System().SleepUntilNs(WallClock::System().NowNs() + 5'000'000);
    TakeEvents();
    if (quit_) session_.End(255);
    FollowSize();
    UpdateDisplay();
  });
  ShowTitle();
}

void WindowSession::WhileSeeking() {
  // On the way to a seek's target, which may take long when recordings are made again, the
  // window stays the person's: now and then its events are taken (the show's keys held for
  // the landing), a further seek joins the target, the title says where it goes, and
  // closing the window ends the run.
  const uint64_t now = WallClock::System().NowNs();
  if (now < next_look_ns_) return;
  next_look_ns_ = now + kLookWhileSeekingNs;
  TakeEvents();
  if (quit_) session_.End(255);
  player_.Seek(&display_);
  FollowSize();
  ShowTitle();
}

void WindowSession::Mouse(const QsEvent& e) {
  const int w = overview_ ? Overview::kWidth : kWidth;
  const int h = overview_ ? Overview::kHeight : kHeight;
  const bool was_on_bar = OnBar(pointer_x_, pointer_y_, w, h);
  pointer_x_ = e.x;
  pointer_y_ = e.y;
  const bool on_bar = OnBar(e.x, e.y, w, h);
  if (e.kind == QS_EVENT_MOUSE_DOWN && on_bar) dragging_ = true;
  if (e.kind == QS_EVENT_MOUSE_UP || e.kind == QS_EVENT_MOUSE_LEAVE) dragging_ = false;
  // The bar shows the pointer's column only while the pointer is on it.
  if (picture_.have() && (was_on_bar || on_bar)) Submit();
  ShowTitle();
  UpdateDisplay();
  if (dragging_ && e.x >= 0) {
    player_.transport().SeekTo(BarTimeAt(e.x, w, BarEndNs(player_.marks(), player_.frame_ns())));
  }
}

void WindowSession::ShowTitle() {
  const int w = overview_ ? Overview::kWidth : kWidth;
  const int h = overview_ ? Overview::kHeight : kHeight;
  std::string text = "quadshow";
  const Transport& transport = player_.transport();
  const std::optional<ScriptTime>& start_at = session_.options().start_at;
  if (transport.paused() || transport.seeking()) {
    text += ": " + transport.Status(session_.frame_index(), player_.marks());
  } else if (start_at && !session_.Live()) {
    // Unseen on the way to --start-at, which may take long while recording: how far it is.
    char at[64];
    std::snprintf(at, sizeof at, ", at %.0f s", platform::Machine::FrameStartNs(session_.frame_index()) / 1e9);
    text += ": on the way to --start-at " + FormatScriptTime(*start_at) + at;
  } else if (OnBar(pointer_x_, pointer_y_, w, h)) {
    // The time a click would go to, not the time shown.
    text += ": pointer " + TimeText(BarTimeAt(pointer_x_, w, BarEndNs(player_.marks(), player_.frame_ns())), player_.marks());
  }
  // Playing, the title changes only with the speed; the time is the bar's.
  if (transport.speed() != Transport::kNormal && !transport.paused() && !transport.seeking()) {
    text += " at " + SpeedText(transport.speed());
  }
  text += " - " + HelpHint(Front::kWindow);
  if (title_ == text) return;
  title_ = text;
  driver_->video_set_title(video_, text.c_str());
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
        for (const platform::Keystroke& s : strokes) Act({KeyAction::Kind::kStroke, s, Command::kNone});
        break;
      }
      case QS_EVENT_MOUSE_MOVE:
      case QS_EVENT_MOUSE_DOWN:
      case QS_EVENT_MOUSE_UP:
      case QS_EVENT_MOUSE_LEAVE:
        Mouse(e);
        break;
      case QS_EVENT_DROP_FILE:
        if (e.path != nullptr) dropped_.emplace_back(e.path);
        break;
      case QS_EVENT_DROP_COMPLETE:
        // The show starts again with the files dropped (the call does not return then).
        if (!dropped_.empty()) session_.PlayPictures(std::exchange(dropped_, {}));
        break;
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
    case KeyAction::Kind::kBreak:
      player_.Press(action);
      break;
    case KeyAction::Kind::kCommand:
      Do(action.command);
      break;
    case KeyAction::Kind::kNone:
      break;
  }
}

void WindowSession::Do(Command command) {
  if (player_.Do(command, &display_)) {
    if (command == Command::kMute) {
      WriteMessage(player_.muted()        ? "quadshow: sound muted"
                   : no_sound_.empty()    ? "quadshow: sound on"
                                          : "quadshow: no sound: " + no_sound_);
    }
    if (command == Command::kPause && picture_.have()) Submit();
    ShowTitle();
    return;
  }
  switch (command) {
    case Command::kFullscreen:
      driver_->video_set_fullscreen(video_, driver_->video_fullscreen(video_) == 0);
      break;
    case Command::kOverview:
      overview_ = !overview_;
      if (layer_shown_) SubmitLayer();
      if (picture_.have()) Submit();
      break;
    case Command::kLook:
      look_ = look_ == Look::kCrt ? Look::kPlain : Look::kCrt;
      crt_.Forget();
      display_.Say(look_ == Look::kCrt ? "The crt look" : "The plain look", WallClock::System().NowNs());
      if (picture_.have()) Submit();
      break;
    case Command::kScreenshot:
    case Command::kRawScreenshot:
      if (const std::string said = Screenshot(picture_.Image(), command == Command::kRawScreenshot
                                                                    ? ScreenshotShape::kRaw
                                                                    : ScreenshotShape::kScreen);
          !said.empty()) {
        display_.Say(said, WallClock::System().NowNs());
      }
      break;
    case Command::kHelp:
      display_.SetHelp(display_.HelpShown() ? std::nullopt : std::optional(Front::kWindow));
      break;
    default:
      break;
  }
}

void WindowSession::Picture(const platform::FrameSource& frame) {
  bool changed = picture_.Take(frame);
  if (picture_.still()) return;
  // In the overview the hidden quadrants count as well.
  if (overview_ && overview_canvas_.Take(session_.machine(), overview_state_)) changed = true;
  if (changed) Submit();
}

void WindowSession::Submit() {
  const uint32_t* xrgb = picture_.Xrgb();
  const int w = overview_ ? Overview::kWidth : kWidth;
  const int h = overview_ ? Overview::kHeight : kHeight;
  const bool on_bar = OnBar(pointer_x_, pointer_y_, w, h);
  const BarView bar{player_.frame_ns(), on_bar ? pointer_x_ : -1};
  if (!overview_) {
    if (player_.paused() || on_bar) {
      shown_.assign(xrgb, xrgb + kWidth * kHeight);
      DrawTimelineBar(shown_.data(), kWidth, kHeight, player_.marks(), bar);
      Show(shown_.data(), kWidth, kHeight);
      return;
    }
    Show(xrgb, kWidth, kHeight);
    return;
  }
  overview_canvas_.Take(session_.machine(), overview_state_);
  overview_canvas_.Compose(xrgb, picture_.blank(), &canvas_);
  if (player_.paused() || on_bar) {
    DrawTimelineBar(canvas_.data(), Overview::kWidth, Overview::kHeight, player_.marks(), bar);
  }
  driver_->video_submit(video_, canvas_.data(), Overview::kWidth, Overview::kHeight, 1);
}

}  // namespace host
