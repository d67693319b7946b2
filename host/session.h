// One run of the show on the emulated PC, as every front end needs it: the key script,
// the trace, the dumps, the recordings, the console, the virtual time limit and the early
// end on a signal. A front end (the window, the terminal, the page) is not derived from it:
// it implements Frontend, which the session calls after doing its own part of each call,
// so that a run records whatever shows it; a headless run has none.
//
// The timeline: a run is a pure function of its inputs, so every key that reaches the
// keyboard is kept with its virtual time, and a seek back makes the run again from its start
// with those keys, headless ("catching up": nothing paced or presented) up to the frame that
// the display shows at the target. The trace, the dumps and the recordings are written
// again by the run made again; console lines already written are not written twice.
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/run/key_script.h"
#include "host/run/key_timeline.h"
#include "host/run/options.h"
#include "host/run/run_file.h"
#include "host/record/progress.h"
#include "host/record/recorder.h"
#include "host/files/atomic_file.h"
#include "host/files/trace.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace host {

// What a session calls on its front end, each after its own part (recordings, trace, keys).
class Frontend {
 public:
  virtual ~Frontend() = default;
  // The run's outputs are open and its pictures made: the show is about to begin (a front
  // end that takes the terminal takes it here, after every line of the start is written).
  // "" or why the front end cannot play, in one line; the run then ends with 64.
  virtual std::string Starting() { return ""; }
  // Now and then while the session waits for work of its own (making pictures): the front
  // end takes its input meanwhile, and a close asks the run to stop (Session::RequestStop),
  // which ends the wait.
  virtual void Waiting() {}
  // Whether frames shown live are to be composed for the front end.
  virtual bool WantsPictures() const { return true; }
  // The first frame shown live since the run began or a seek: the clock and the sound start
  // over here, the speaker as the run has left it (pc.speaker()).
  virtual void WentLive(uint64_t /*t_ns*/) {}
  // Every frame; Session::Live() tells whether it is shown. The picture only when wanted.
  virtual void Frame(uint64_t t_ns, const platform::FrameSource* frame) = 0;
  // A speaker change of a frame shown live (none on the way to a seek's target).
  virtual void Speaker(uint64_t /*t_ns*/, platform::SpeakerState /*state*/) {}
  virtual void Event(const platform::Event& /*event*/) {}
  // A console line of the show: true when the front end showed it itself; false to have it
  // written to standard output (a terminal gives itself back first).
  virtual bool ConsoleLine(uint64_t /*t_ns*/, std::string_view /*line*/) { return false; }
  // A line for the person while the run goes on (a recording or dump that failed, say):
  // true when the front end keeps it, to show it and to write it once it gives the
  // terminal back; false to have it written to standard error now.
  virtual bool Message(std::string_view /*line*/) { return false; }
  // The run is about to be made again from its start, for a seek back: what the front end
  // holds of the abandoned making (its events, say) goes.
  virtual void RunAgain() {}
};

class Session final : public platform::Host {
 public:
  explicit Session(Options options, Frontend* frontend = nullptr);
  ~Session() override = default;

  // Sets up the machine, plays the show and returns its exit status: 255 without playing
  // when a signal stops it while the pictures are made (nothing is made then).
  int Run();

  // True while a recording takes frames, or the front end pictures of a live frame.
  bool WantsFrames() const override {
    return recording_frames_ || (frontend_ != nullptr && frontend_->WantsPictures() && !CatchingUp());
  }
  void OnFrame(uint64_t t_ns, const platform::FrameSource* frame) override;
  void OnSpeaker(uint64_t t_ns, platform::SpeakerState state) override;
  bool OnConsoleLine(uint64_t t_ns, std::string_view line) override;
  void OnEvent(const platform::Event& event) override;
  void OnClockEvent(uint64_t t_ns, const platform::ClockEvent& event) override;

  // Asks the run to end at the next frame, as if the window were closed (status 255).
  static void RequestStop() { stop_requested_.store(true); }
  static bool StopRequested() { return stop_requested_.load(); }
  // A line of progress on standard error while recording (for the headless front end).
  void ShowRecordingProgress(bool on) { show_progress_ = on; }

  // Goes to the frame that a run from the start shows at virtual time t_ns (the last frame
  // begun by then), with every key so far at its time. Call it from a host call: forward,
  // the run goes on headless; back, it is made again from the start (it does not return).
  void SeekTo(uint64_t t_ns);
  // Makes the images (or picture files) into the pictures as --pictures does and makes the
  // run again from its start with them, without the keys typed so far (it does not return);
  // when they cannot be made, says why on standard error and the run goes on; a signal or a
  // close while they are made ends the run (255). Call it from a host call.
  void PlayPictures(const std::vector<std::string>& images);
  // True while the run is headless on its way to a seek's target or --start-at: the front
  // end then neither paces nor presents nor reads its input, and ignores the speaker (its
  // state when the run is live again is pc.speaker()).
  bool CatchingUp() const;
  // For a front end that paces and presents: whether the frame being called back is shown
  // live (not CatchingUp()), and whether it is the first so shown since the run began or a
  // seek was made, where the front end starts its clock and its sound over.
  bool Live() const { return live_; }
  bool WentLive() const { return went_live_; }
  // A key from the front end's own input, reaching the keyboard at the start of the current
  // frame (call it from OnFrame), where a replay of the run delivers it again.
  void PressKey(platform::Keystroke stroke);
  void PressBreak();
  // The virtual time at which each step of the sequence began in this run (-1: not yet).
  int64_t StepStartNs(int step) const { return step_start_ns_[step]; }
  // What makes this run again as far as it is known now: its start time, seed, machine,
  // folder and slots, every key it has had or will have again after a seek back, the keys
  // pressed that are on their way to the keyboard, and the script's keys still to come.
  // Call it once the run has begun.
  RunFile RunSoFar() const;
  const Options& options() const { return options_; }
  // Ends the run (status 255) when a signal asked it to stop, as at a frame: for a front end
  // that waits within a frame call.
  void EndIfStopped(uint64_t t_ns);
  // --- The machine as a front end sees it: the one door to it, so that no front end names
  // the emulated PC itself. ---
  // Ends the run at once with status (255: as closing the window or a signal does), with
  // every recording finished on the way out; it does not return.
  [[noreturn]] static void End(int status) { platform::pc.End(status); }
  static platform::SpeakerState speaker() { return platform::pc.speaker(); }
  static const platform::Keyboard& keyboard() { return platform::pc.keyboard(); }
  // The frame whose display began last, and the virtual time now.
  static uint64_t frame_index() { return platform::pc.frame_index(); }
  static uint64_t Now() { return platform::pc.Now(); }
  // The text screen the PC shows (80 x 25 text mode), as the display shows it at frame.
  static bool ShowsText() { return platform::pc.vga.ShowsText(); }
  static void ComposeText(uint32_t* pixels, uint64_t frame) { platform::pc.vga.ComposeText(pixels, frame); }
  static const platform::vga::Adapter& adapter() { return platform::pc.vga; }
  // The whole machine, read only, for the overview of its video memory.
  static const platform::Machine& machine() { return platform::pc; }

  // An error that does not end the show (a dump or the trace that cannot be written):
  // reported once on standard error, and the run ends with status 101 if it ended with 0.
  void Complain(const std::string& message);

 private:
  void Dump(int step);
  // Hands a key to the machine's clock, to reach the keyboard at key.t_ns.
  static void ScheduleKey(const TimedKey& key, uint32_t tag);
  // What a clock event's tag says: a key of the script (its index), of the timeline (made
  // again for a seek), of the front end, or the time limit.
  static constexpr uint32_t kTimelineKey = 0xFFFFFFFD;
  static constexpr uint32_t kLiveKey = 0xFFFFFFFE;
  static constexpr uint32_t kUntil = 0xFFFFFFFF;
  std::string SaveKeys();
  // The digests of the pictures played, where not yet known: "" or why an image cannot be read.
  std::string TakeDigests();
  // Whether the folder played is the bundled one, for the run file.
  void NoteBundled();
  // The keys as a key script, each counted from the last step begun by its time, so that
  // the script stays right when a person moves a key or changes the machine.
  std::string KeysScript(const std::vector<TimedKey>& keys) const;

  struct Restart {};  // thrown through the show to make the run again from its start
  void Schedule(uint64_t t_ns, size_t index);
  // Hands the recorders a frame (null: the picture was not composed) at t_ns.
  void RecordFrame(uint64_t t_ns, const FrameImage* image);
  // A run that ended by itself on the text screen: the recordings show it from end_ns for
  // kTextScreenHoldNs, as the PC's display went on showing it. Returns their end.
  uint64_t HoldTextScreen(uint64_t end_ns);
  // A recording that failed is reported and dropped, its file left unmade.
  void DropRecorder(size_t index, const std::string& error);
  // Opens the recordings the options ask for: "" or the reason, naming the option.
  std::string OpenRecordings();
  // For making pictures: the front end's turn, and whether to go on.
  bool GoOn();
  // Opens every output and makes the pictures: "" or the reason the run is refused, naming
  // the option, or kStopped when a signal stopped it first. *dump_made: the dump folder's
  // outermost folder that this made, if any.
  std::string Prepare(std::string* dump_made);
  static constexpr const char* kStopped = "stopped";

  Options options_;
  Frontend* frontend_ = nullptr;
  platform::MemoryFiles own_pictures_;  // made of --pictures, served in front of the folder
  bool playing_bundled_ = false;         // the folder played is the bundled pictures
  KeyScript script_;
  // A key of the script whose time is known and that has not reached the keyboard; it is on
  // the machine's clock too. made: the order in which the keys were put on the clock, which
  // delivers keys of one time in that order.
  struct DueKey {
    uint64_t t_ns = 0;
    uint64_t made = 0;
    size_t index = 0;  // in the script
    auto operator<=>(const DueKey&) const = default;
  };
  // The keys due, a heap soonest first, in the clock's own order: the key the clock delivers
  // is always its first, so that each key costs a logarithm of their number. Keys anchored
  // to a step wait until it begins.
  std::vector<DueKey> due_;
  uint64_t due_made_ = 0;
  std::array<std::vector<size_t>, 20> waiting_for_step_;
  std::vector<bool> scheduled_;
  std::array<int64_t, 20> step_start_ns_{};  // -1 until the step begins
  uint64_t last_key_ns_ = 0;                 // the last key's delivery, or the start
  TraceWriter trace_;
  AtomicFile run_file_;  // --save-keys, open from the start
  bool complained_ = false;
  platform::TimeOfDay start_{};  // the time of day the run started at, as used
  KeyTimeline timeline_;
  // The front end's keys handed to the clock that have not reached the keyboard yet (a key
  // pressed reaches it when the machine goes on, after the frame call): in order.
  std::vector<TimedKey> pressed_;
  ScriptTime live_from_;        // catching up until the frame shown at this time
  std::optional<uint64_t> stopped_ns_;  // when the run was ended from outside
  int slots_[2] = {0, 0};       // the opening and closing slots played
  int console_lines_ = 0;       // written to standard output, over all runs made again
  int console_lines_run_ = 0;   // reached by the current run
  std::vector<std::unique_ptr<Recorder>> recorders_;
  bool recording_frames_ = false;
  std::vector<uint8_t> frame_pixels_;
  std::vector<uint8_t> text_pixels_;   // the text screen as indices,
  std::vector<uint32_t> text_xrgb_;    // and as the display makes it
  std::array<uint32_t, 256> text_palette_{};
  bool text_composed_ = false;         // text_pixels_ hold the text screen of text_generation_
  uint64_t text_generation_ = 0;
  std::array<uint32_t, 256> frame_palette_{};
  bool composed_ = false;             // frame_pixels_ hold the picture of composed_generation_
  uint64_t composed_generation_ = 0;
  bool show_progress_ = false;
  bool live_ = false;       // at the frame of the last OnFrame, and until a seek
  bool went_live_ = false;  // that frame is the first shown live
  ProgressLine progress_;
  static std::atomic<bool> stop_requested_;
};

}  // namespace host
