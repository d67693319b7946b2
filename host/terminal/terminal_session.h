// The terminal front end: the show in real time in a text terminal, drawn with libchafa,
// with keys from the terminal in raw mode.
//
// The terminal is first asked what it shows (terminal_query.h): the drawing is chosen by
// its answers, and a kind asked for that it lacks is said in one line on the normal screen.
// Invariants: the emulated clock never waits for the terminal: frames are rendered and
// written by the drawing thread (terminal_drawer.h). The terminal is given back before the
// show's console text is written, so that text stands on the normal screen; a show that
// ended on its own in text mode shows that screen until a key (text_screen.h).
// The speaker sounds through the window module's audio device, opened without a window,
// when there is one and the run is not muted; a run without sound says why in one line
// before the terminal is taken. The module is loaded only for that.
// Job control: on SIGTSTP, or Ctrl+Z typed (which raw mode hands over as a byte), the terminal is given back as it was before the run, and then the
// process stops; when it is continued (also after a SIGSTOP) the terminal is taken again and
// the whole picture drawn anew, and the show goes on from where it stood; paused or on the
// text screen held at the end alike. Ctrl+Z is therefore no key of the show here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/live_player.h"
#include "host/realtime/live_picture.h"
#include "host/realtime/live_sound.h"
#include "host/realtime/on_screen_display.h"
#include "host/session.h"
#include "host/terminal/frame_renderer.h"
#include "host/terminal/input_decoder.h"
#include "host/terminal/terminal_drawer.h"
#include "host/terminal/terminal_mode.h"

namespace host::terminal {

class TerminalSession : public Frontend {
 public:
  explicit TerminalSession(Options options);
  ~TerminalSession() override;

  // "" when standard input and output are terminals, else why the front end cannot start.
  static std::string CannotStart();

  // Takes the terminal, plays the show and gives the terminal back; the exit status.
  int Run();

  // Takes the terminal: the lines of the run's start (refusals, the pictures' report) stand
  // on the normal screen before it.
  std::string Starting() override;
  bool WantsPictures() const override { return !left_; }
  void WentLive(uint64_t t_ns) override { player_.WentLive(t_ns); }
  void RunAgain() override { player_.RunAgain(); }
  void Frame(uint64_t t_ns, const platform::FrameSource* frame) override;
  // The terminal is given back before the line is written.
  bool ConsoleLine(uint64_t t_ns, std::string_view line) override;
  // Kept while the terminal is taken (standard error would write into the picture, and the
  // line would go with the alternate screen): said on the status line, and written on the
  // normal screen when the terminal is given back.
  bool Message(std::string_view line) override;
  void Speaker(uint64_t t_ns, platform::SpeakerState state) override { player_.Speaker(t_ns, state); }
  void Event(const platform::Event& event) override { player_.Event(event); }

 private:
  void ReadKeys();
  // A key after the prefix (Ctrl+]): the terminal's own command.
  void Prefixed(const std::string& key);
  // The frame call waits while paused, reading keys; onward: a seek ahead was made, whose
  // landing frame pauses again.
  void WhilePaused(uint64_t t_ns, bool onward);
  // The status line over the picture's first row, the help box below it; a redraw of
  // everything when one goes.
  void UpdateDisplay();
  // The picture and the status lines to the drawing thread, with a size to draw everything.
  void Submit(std::optional<TerminalSize> size) { drawer_->Submit(frame_, status_, size); }
  void Leave();
  // Gives the terminal back as it was (the drawing stopped), then writes the lines kept.
  void GiveBack();
  void StartDrawing();
  // The terminal's size as it is now; a cell size it does not tell stays as it was known.
  void TakeSize();
  // Takes the terminal again at the frame of t_ns, first giving it back and stopping the
  // process when stop is set.
  void TakeAgain(uint64_t t_ns, bool stop);
  void OpenSound();
  // Gives the terminal back and stops when SIGTSTP (or Ctrl+Z) came, takes it again when
  // continued; at the frame of t_ns.
  void FollowJobControl(uint64_t t_ns);
  // The size to draw everything in when the terminal's size or cell size changed.
  std::optional<TerminalSize> NewSize();
  // Shows the text screen the show left until a key; status, or 255 when a signal ends it.
  int HoldTextScreen(int status);

  Session session_;
  RenderMode mode_;
  Front help_front_ = Front::kTerminal;  // the terminal's keys as its drawing offers them
  std::unique_ptr<FrameRenderer> renderer_;  // until the terminal is taken
  std::optional<TerminalDrawer> drawer_;
  InputDecoder decoder_;
  std::vector<std::string> early_keys_;  // typed while the terminal was asked what it shows
  TerminalSize size_;
  TerminalPicture frame_;  // the last frame handed to the drawing thread
  bool have_frame_ = false;
  bool left_ = true;  // the terminal is not (or no longer) taken
  std::optional<uint64_t> last_break_ns_;  // wall time of the last Ctrl+C
  uint64_t unseen_frames_ = 0;             // frames made while catching up
  uint64_t last_unseen_read_ns_ = 0;       // wall time of the last read while catching up
  bool prefix_ = false;   // Ctrl+] came: the next key is the terminal's
  // The key of the last seek or step after the prefix, and until when (wall time) the same
  // key again is that key held, repeating it; "" when none.
  std::string repeating_;
  uint64_t repeating_until_ns_ = 0;
  OnScreenDisplay display_;
  std::vector<std::string> status_;  // the lines last handed to the drawing thread
  std::vector<std::string> kept_;    // lines for standard error, kept while the terminal is taken
  int next_screenshot_ = 1;
  LiveSound sound_;
  LivePlayer player_;  // the timeline, the keys to the show, the sound's going live
  LivePicture picture_;
};

}  // namespace host::terminal
