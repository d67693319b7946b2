#include "host/terminal/terminal_session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "host/driver/driver_loader.h"
#include "host/realtime/key_map.h"
#include "host/realtime/on_screen_display.h"
#include "host/realtime/screenshot.h"
#include "host/session.h"
#include "host/run/key_help.h"
#include "host/run/message.h"
#include "host/terminal/terminal_query.h"
#include "host/terminal/text_screen.h"
#include "host/text/cp437.h"
#include "platform/machine.h"

namespace host::terminal {
namespace {

constexpr uint64_t kSecondCtrlCNs = 1'000'000'000;  // a second Ctrl+C within this ends the run
constexpr uint64_t kUnseenReadNs = 50'000'000;      // how often keys are read while catching up
// A terminal's key repeat begins within this of the press (660 ms in X by default) and goes
// on faster than this: the same key within it after a repeating command is a repeat.
constexpr uint64_t kHeldKeyNs = 1'000'000'000;

}  // namespace

TerminalSession::TerminalSession(Options options)
    : session_(std::move(options), this),
      sound_(session_.options().sound),
      // --mute opens no sound at all, so the person's mute starts off.
      player_(session_, sound_, false) {}

TerminalSession::~TerminalSession() { Leave(); }

std::string TerminalSession::CannotStart() {
  if (!isatty(STDIN_FILENO)) return "standard input is not a terminal";
  if (!isatty(STDOUT_FILENO)) return "standard output is not a terminal";
  return "";
}

void TerminalSession::OpenSound() {
  if (session_.options().mute) return;
  std::string error;
  const QsDriver* driver = LoadWindowDriver(&error);
  if (driver != nullptr) error = sound_.Open(driver);
  if (!error.empty()) WriteMessage("quadshow: no sound: " + error);
}

int TerminalSession::Run() {
  // The terminal is asked what it shows before anything is drawn, and before the module
  // is loaded, which draws in the kind chosen.
  const Options& options = session_.options();
  const TerminalEnvironment env = CurrentEnvironment();
  std::string input;
  const TerminalAnswers answers =
      AskTerminal(STDIN_FILENO, STDOUT_FILENO, AsksKitty(options.terminal_graphics, env),
                  AsksSixel(options.terminal_graphics, env), kAnswerWaitNs, &input);
  const RenderChoice choice = ChooseRenderMode(options.terminal_graphics, options.terminal_colors, env, answers);
  mode_ = choice.mode;
  help_front_ = mode_.graphics == Graphics::kSymbols ? Front::kTerminal : Front::kTerminalImages;
  frame_.look = options.presentation.look;
  // The cell size's answer, and the keys typed while the terminal was asked.
  decoder_.Feed(input, WallClock::System().NowNs(), &early_keys_);
  std::string error;
  renderer_ = LoadFrameRenderer(mode_, &error);
  if (renderer_ == nullptr) {
    WriteMessage("quadshow: --frontend terminal: " + error);
    return kExitUsage;
  }
  // Said while standard error still shows on the normal screen.
  if (!choice.note.empty()) WriteMessage("quadshow: " + choice.note);
  if (options.presentation.look == Look::kCrt && help_front_ == Front::kTerminal) {
    WriteMessage("quadshow: symbols show the picture plain: the crt look needs sixel or kitty images (its screenshots take it)");
  }
  OpenSound();
  const int status = session_.Run();
  Leave();
  sound_.Close();
  return player_.HoldsTextScreen(status) ? HoldTextScreen(status) : status;
}

std::string TerminalSession::Starting() {
  if (const std::string error = TerminalMode::Take(); !error.empty()) return "--frontend terminal: " + error;
  left_ = false;
  TerminalMode::SetGraphics(mode_.graphics);
  size_ = TerminalMode::Size();
  if (const auto cell = decoder_.cell_size(); size_.cell.width == 0 && cell) size_.cell = *cell;
  TerminalMode::Resized().store(false);
  drawer_.emplace(std::move(renderer_), mode_.graphics == Graphics::kKitty);
  StartDrawing();
  return "";
}

int TerminalSession::HoldTextScreen(int status) {
  if (!TerminalMode::Take().empty()) return status;
  bool help = false;
  std::string note = kHeldNote;
  prefix_ = false;
  const auto draw = [&] {
    TakeSize();
    std::string out = TextScreenText(session_.adapter());
    // The note below the text screen where the terminal has room for it, else on its last row.
    out += OverTextScreen({note}, std::min(size_.rows, platform::vga::kTextRows + 1));
    if (help) out += OverTextScreen(FittedKeyHelp(help_front_, size_.cols - 2, size_.rows - 1, true), 1);
    WriteAll(out);
  };
  const auto take_again = [&](bool stop) {
    TerminalMode::Restore();
    if (stop) {
      TerminalMode::StopHere();
      TerminalMode::Continued();
    }
    if (!TerminalMode::Take().empty()) return false;
    draw();
    return true;
  };
  draw();
  for (;;) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, 50);
    if (ready < 0 && errno != EINTR) break;
    const uint64_t now = WallClock::System().NowNs();
    std::vector<std::string> keys;
    if (ready > 0) {
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;  // the terminal is gone
      if (n > 0) decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), now, &keys);
    }
    decoder_.Poll(now, &keys);
    // The terminal's own keys that work here go on working (the others do nothing); any other
    // key closes the screen.
    for (const std::string& name : keys) {
      if (prefix_) {
        prefix_ = false;
        host::Command command = CommandOfTerminalKey(name);
        if (!WorksHeld(command, help_front_)) command = host::Command::kNone;
        if (command == host::Command::kHelp) {
          help = !help;
          draw();
        } else if (command == host::Command::kScreenshot) {
          std::vector<uint32_t> text(platform::vga::kTextFrameWidth * platform::vga::kTextFrameHeight);
          session_.ComposeText(text.data(), session_.frame_index());
          std::string dir, path;
          std::string error = ScreenshotFolder(session_.options().desktop, &dir);
          if (error.empty()) {
            error = SaveScreenshot(dir, IndexedOf(text.data(), platform::vga::kTextFrameWidth,
                                                  platform::vga::kTextFrameHeight),
                                   &next_screenshot_, &path, ScreenshotShape::kScreen, frame_.look);
          }
          note = (error.empty() ? "Screenshot " + path : "Screenshot: " + error) + " - " + kHeldNote;
          draw();
        }
        continue;
      }
      if (name == kTerminalPrefixName) {
        prefix_ = true;
      } else if (name == "Ctrl+Z") {
        raise(SIGTSTP);
      } else {
        TerminalMode::Restore();
        return status;
      }
    }
    // A signal ends the hold as it ends the run.
    if (Session::StopRequested()) break;
    if (TerminalMode::StopAsked()) {
      if (!take_again(true)) return status;
    } else if (TerminalMode::Continued()) {
      if (!take_again(false)) return status;
    } else if (TerminalMode::Resized().exchange(false)) {
      draw();
    }
  }
  TerminalMode::Restore();
  // The terminal gone with a SIGHUP: the signal's status.
  return Session::StopRequested() ? 255 : status;
}

void TerminalSession::StartDrawing() {
  drawer_->Start();
  Submit(size_);  // with the size: the screen cleared and everything drawn
}

void TerminalSession::GiveBack() {
  if (drawer_) drawer_->Stop();
  TerminalMode::Restore();
  for (const std::string& line : kept_) WriteMessage(line);
  kept_.clear();
}

void TerminalSession::Leave() {
  GiveBack();
  left_ = true;
}

bool TerminalSession::Message(std::string_view line) {
  if (left_) return false;
  kept_.emplace_back(line);
  display_.Say(PrintableText(line), WallClock::System().NowNs());
  return true;
}

void TerminalSession::TakeSize() {
  const PixelSize cell = size_.cell;
  size_ = TerminalMode::Size();
  if (size_.cell.width == 0) size_.cell = cell;
}

void TerminalSession::TakeAgain(uint64_t t_ns, bool stop) {
  // No frame may be half written when the terminal changes hands.
  GiveBack();
  if (stop) {
    TerminalMode::StopHere();
    TerminalMode::Continued();  // this continuation is the one being handled
  }
  if (const std::string error = TerminalMode::Take(); !error.empty()) {
    WriteMessage("quadshow: --frontend terminal: " + error);
    left_ = true;
    session_.End(255);
  }
  TakeSize();
  TerminalMode::Resized().store(false);
  StartDrawing();
  // The wall clock went on meanwhile: the show goes on from where it stood, sound and all.
  if (session_.Live()) {
    sound_.GoLive(t_ns, session_.speaker());
  }
}

void TerminalSession::FollowJobControl(uint64_t t_ns) {
  if (left_) return;
  if (TerminalMode::StopAsked()) {
    TakeAgain(t_ns, true);
  } else if (TerminalMode::Continued()) {
    TakeAgain(t_ns, false);
  }
}

std::optional<TerminalSize> TerminalSession::NewSize() {
  std::optional<TerminalSize> size;
  if (TerminalMode::Resized().exchange(false)) {
    TakeSize();
    size = size_;
  }
  if (const auto cell = decoder_.cell_size(); cell && size_.cell != *cell) {
    size_.cell = *cell;
    size = size_;
  }
  return size;
}

void TerminalSession::Frame(uint64_t t_ns, const platform::FrameSource* frame) {
  FollowJobControl(t_ns);
  if (!player_.Reached(t_ns)) {
    // On the way to --start-at or a seek the keys are still read now and then, so that a
    // second Ctrl+C ends the run at once there too. The wall clock is looked at every 64
    // frames, a few times a millisecond at this speed.
    if ((++unseen_frames_ & 63) != 0) return;
    const uint64_t now = WallClock::System().NowNs();
    if (now - last_unseen_read_ns_ < kUnseenReadNs) return;
    last_unseen_read_ns_ = now;
    ReadKeys();
    return;
  }
  sound_.pacer().WaitUntil(t_ns);
  sound_.Flush(t_ns);
  ReadKeys();
  if (left_) return;
  const bool onward = player_.Seek(&display_);
  const std::optional<TerminalSize> size = NewSize();
  bool changed = size.has_value();
  if (frame != nullptr && picture_.Take(*frame)) {
    if (picture_.blank()) {
      std::fill(frame_.indices.begin(), frame_.indices.end(), 0);
      std::fill(frame_.palette.begin(), frame_.palette.end(), 0);
    } else {
      frame_.indices = picture_.indices();
      frame_.palette = picture_.palette();
    }
    changed = true;
  }
  if (changed) Submit(size);
  UpdateDisplay();
  if (player_.paused()) WhilePaused(t_ns, onward);
}

void TerminalSession::WhilePaused(uint64_t t_ns, bool onward) {
  player_.WhilePaused(t_ns, onward, &display_, [this, t_ns] {
    WallClock::System().SleepUntilNs(WallClock::System().NowNs() + 5'000'000);
    ReadKeys();
    // A stop (SIGTSTP, Ctrl+Z) and a resize are taken at once, not when the pause ends.
    FollowJobControl(t_ns);
    if (left_) return;
    if (const std::optional<TerminalSize> size = NewSize()) Submit(size);
    UpdateDisplay();
  });
  // What ended the pause (a seek ahead's "Ahead to", a step) shows at once.
  UpdateDisplay();
}

void TerminalSession::Prefixed(const std::string& key) {
  const uint64_t now = WallClock::System().NowNs();
  const host::Command command = CommandOfTerminalKey(key);
  if (player_.Do(command, &display_)) return;
  switch (command) {
    case host::Command::kScreenshot: {
      std::string dir, path;
      std::string error = ScreenshotFolder(session_.options().desktop, &dir);
      if (error.empty()) {
        error = SaveScreenshot(dir, picture_.Image(), &next_screenshot_, &path, ScreenshotShape::kScreen, frame_.look);
      }
      display_.Say(error.empty() ? "Screenshot " + path : "Screenshot: " + error, now);
      break;
    }
    case host::Command::kHelp:
      display_.SetHelp(display_.HelpShown() ? std::nullopt : std::optional(help_front_));
      break;
    case host::Command::kLook:
      if (help_front_ != Front::kTerminalImages) {
        display_.Say("The crt look needs sixel or kitty images (--terminal-graphics)", now);
        break;
      }
      // The job's new look draws the whole image again.
      frame_.look = frame_.look == Look::kCrt ? Look::kPlain : Look::kCrt;
      display_.Say(frame_.look == Look::kCrt ? "The crt look" : "The plain look", now);
      Submit(std::nullopt);
      break;
    default:
      display_.Say(std::string(kTerminalPrefixName) + " then a key of the help, " + HelpHint(help_front_), now);
      break;
  }
}

void TerminalSession::UpdateDisplay() {
  FollowRun(display_, session_.keyboard(), player_.transport(), session_.frame_index(), player_.marks());
  const uint64_t now = WallClock::System().NowNs();
  std::vector<std::string> lines = display_.Lines(now);
  // The first line names the help key while nothing else stands there.
  if (lines.empty()) lines.push_back("quadshow - " + HelpHint(help_front_));
  if (prefix_) lines.push_back(std::string(kTerminalPrefixName) + " ...");
  if (display_.HelpShown()) {
    // Fitted to the terminal below the lines above it (each line is written with a blank
    // either side).
    lines.push_back("");
    for (std::string& line : FittedKeyHelp(help_front_, size_.cols - 2,
                                           size_.rows - static_cast<int>(lines.size()))) {
      lines.push_back(std::move(line));
    }
  }
  if (lines == status_) return;
  // The picture's cells under lines that went or grew shorter are drawn anew with the rest.
  status_ = lines;
  Submit(size_);
}

void TerminalSession::ReadKeys() {
  if (left_) return;
  char buffer[256];
  std::vector<std::string> keys;
  keys.swap(early_keys_);
  const uint64_t now = WallClock::System().NowNs();
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), now, &keys);
  }
  decoder_.Poll(now, &keys);
  for (const std::string& name : keys) {
    if (prefix_) {
      prefix_ = false;
      Prefixed(name);
      const host::CommandEntry* entry = host::FindCommand(CommandOfTerminalKey(name));
      repeating_ = entry != nullptr && entry->repeats ? name : "";
      repeating_until_ns_ = now + kHeldKeyNs;
      continue;
    }
    // The key of a seek or a step held after the prefix: the terminal's repeats of it come
    // without the prefix, and do the command again rather than reach the show.
    if (!repeating_.empty() && name == repeating_ && now < repeating_until_ns_) {
      Prefixed(name);
      repeating_until_ns_ = now + kHeldKeyNs;
      continue;
    }
    repeating_.clear();
    if (name == kTerminalPrefixName) {
      prefix_ = true;
      continue;
    }
    // Ctrl+Z suspends, as SIGTSTP does where the terminal sends it (not in raw mode).
    if (name == "Ctrl+Z") {
      raise(SIGTSTP);
      continue;
    }
    for (const KeyAction& action : MapTerminalKey(name)) {
      if (action.kind == KeyAction::Kind::kBreak) {
        if (last_break_ns_ && now - *last_break_ns_ < kSecondCtrlCNs) session_.End(255);
        last_break_ns_ = now;
      }
      player_.Press(action);
    }
  }
}

bool TerminalSession::ConsoleLine(uint64_t, std::string_view) {
  Leave();
  return false;
}

}  // namespace host::terminal
