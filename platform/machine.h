// The emulated PC: one virtual clock, the VGA adapter, the BIOS and the run-time services
// of the show, and the host it reports to.
//
// Invariants:
// - Time comes only from the virtual clock (nanoseconds since start). Every access costs
//   the profile's figure and moves the clock on before it takes effect; the clock is the
//   only source of the retrace bit, the timer tick and the frames.
// - The frame events (the start address latched at the retrace, a frame composed at line 0)
//   are taken at the next read, service call, screen primitive or loop step that reaches
//   their time; writes only charge their time. A frame thus reflects the state at most one
//   primitive after its line 0, and PutPixel costs one check, not four.
// - PutPixel takes its time from four allowances, one per plane, set aside from the time
//   before the next frame event and counted in the clock when they are set aside: the time
//   is the clock less what they hold. The pixels of a row go to the planes in turn, so
//   each does not wait for the one before it to update the clock.
// - Clock events scheduled by the host (keys as keyboard interrupts, calls of the host) are
//   events beside the frame events, taken in the same way at the access that reaches their
//   time; at equal times frame events come first, then clock events in the order scheduled.
//   During the host's call for one the clock reads its exact time, and a run ended there
//   ends at that time.
// - The host is called at the start of each frame's display (line 0), for speaker changes,
//   console lines, trace events and its clock events, and from nowhere else.
// - The show's end (normal end, run-time error stop, Ctrl+Break, or a host that stops the
//   run) is thrown as ProgramEnd and unwinds to whoever called the show.
// - There is one machine, `pc`, as there was one PC; Reset() makes it new.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/profile.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "platform/time_of_day.h"
#include "platform/vga/vga.h"

namespace platform {

struct ProgramEnd {
  int status = 0;
};

// Where a failing call stands in the program, as the run-time error line names it.
struct CallSite {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// One access of the emulated CPU, as a test may log them.
struct BusOp {
  enum class Kind : uint8_t { kOut, kIn, kRead, kWrite };
  Kind kind = Kind::kOut;
  uint16_t address = 0;  // port, or offset in the A000h window
  uint8_t value = 0;
  bool operator==(const BusOp&) const = default;
};

// The BIOS data area at segment 0040h.
constexpr uint16_t kBiosVideoMode = 0x49;
constexpr uint16_t kBiosPageOffset = 0x4E;
constexpr uint16_t kBiosCursorColumn = 0x50;  // page 0's cursor
constexpr uint16_t kBiosCursorRow = 0x51;
// What the BIOS clears the text screen with: light grey on black.
constexpr uint8_t kTextAttribute = 0x07;

class Machine {
 public:
  struct Settings {
    const Profile* profile = &DefaultProfile();
    TimeOfDay start{};
    std::string directory = ".";
    std::optional<uint64_t> seed;  // seeds the random source in place of the time of day
    // Files served from memory beside the directory's own (null: none); kept by the caller.
    const MemoryFiles* memory_files = nullptr;
  };

  Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Power-on: the adapter in its reset state, the clock at 0, no keys, no files open.
  void Reset(const Settings& settings);
  void Attach(Host* host) { host_ = host; }
  Host* host() const { return host_; }
  const Profile& profile() const { return *profile_; }

  // --- The virtual clock ---
  uint64_t Now() const { return now_ns_ - AllowancesNs(); }
  [[gnu::always_inline]] void Spend(uint64_t ns) {
    now_ns_ += ns;
    if (now_ns_ >= next_event_ns_) [[unlikely]] ServiceEvents();
  }
  // A pixel write's time, from the allowance of its plane. The clock is looked at only when
  // that runs out or when writes have passed an event; the clock, which counts what the
  // allowances hold, reaches an event no later than the time does.
  [[gnu::always_inline]] void SpendPixel(unsigned plane) {
    int64_t& allowance = pixel_allowance_ns_[plane & 3];
    allowance -= static_cast<int64_t>(put_pixel_ns_);
    if (allowance < 0 || now_ns_ >= next_event_ns_) [[unlikely]] SpendPixelOnClock(plane & 3);
  }
  // Time for a write: the events it passes are taken at the next Spend.
  [[gnu::always_inline]] void Charge(uint64_t ns) { now_ns_ += ns; }
  // CPU work of one screen primitive and of one step of an inner loop.
  void Call() { Spend(cost_.call_ns); }
  void Step() { Spend(cost_.loop_ns); }
  uint64_t frame_index() const { return frame_index_; }

  // --- Clock events (keyboard interrupts and calls of the host) ---
  // Delivers event at virtual time t_ns (at once, at the next access, when that has passed).
  void Schedule(uint64_t t_ns, const ClockEvent& event);
  // Drops the scheduled events carrying tag.
  void Unschedule(uint32_t tag);
  size_t Scheduled() const { return clock_events_.size(); }

  // --- Runs of accesses taken at once ---
  // The time that accesses may take, one after the other, before one of them reaches the
  // next frame event. A caller that makes accesses worth less than that at once (their
  // time charged in one sum, their stores made in one go) leaves the clock, the memory and
  // the registers as the same accesses one by one would; the access that reaches the event
  // is then made on its own. 0 while a bus log is kept or runs are switched off, so that
  // every access is seen.
  [[gnu::always_inline]] uint64_t TimeBeforeEvent() const {
    const uint64_t now_ns = Now();
    if (!direct_ || now_ns >= next_event_ns_) return 0;
    return next_event_ns_ - now_ns - 1;
  }
  // Off: every access is made one by one (the reference for tests).
  void SetRuns(bool on) {
    runs_ = on;
    direct_ = runs_ && bus_log_ == nullptr;
  }
  uint64_t StepNs() const { return cost_.loop_ns; }
  // True while accesses may be made in runs: runs on and no bus log kept.
  bool RunsAllowed() const { return direct_; }

  // --- The CPU's accesses ---
  [[gnu::always_inline]] void Out8(uint16_t port, uint8_t value) {
    Charge(cost_.port_write_ns);
    OutPrepaid(port, value);
  }
  // A port write whose time was spent in advance with the rest of its primitive.
  [[gnu::always_inline]] void OutPrepaid(uint16_t port, uint8_t value) {
    if (bus_log_) [[unlikely]] Log(BusOp::Kind::kOut, port, value);
    switch (port) {
      case vga::kSequencerIndex:
        vga.seq.index = value;
        break;
      case vga::kSequencerData:
        vga.WriteSequencer(vga.seq.index, value);
        break;
      case vga::kGraphicsIndex:
        vga.gc.index = value;
        break;
      case vga::kGraphicsData:
        vga.WriteGraphics(vga.gc.index, value);
        break;
      default:
        OutOther(port, value);
        break;
    }
  }
  uint8_t In8(uint16_t port);
  // Reads Input Status 1 again and again, as a busy loop does, until its vertical retrace
  // bit is `retrace`, and returns that reading. The readings before it that reach no frame
  // event are counted, not made: the clock, the frame events and the attribute flip-flop
  // end as single readings would leave them.
  uint8_t PollVerticalRetrace(bool retrace);
  [[gnu::always_inline]] uint8_t ReadVideo(uint16_t offset) {
    Spend(cost_.video_read_ns);
    const uint8_t v = vga.Read(offset);
    if (bus_log_) [[unlikely]] Log(BusOp::Kind::kRead, offset, v);
    return v;
  }
  [[gnu::always_inline]] void WriteVideo(uint16_t offset, uint8_t value) {
    Charge(cost_.video_write_ns);
    WriteVideoPrepaid(offset, value);
  }
  [[gnu::always_inline]] void WriteVideoPrepaid(uint16_t offset, uint8_t value) {
    if (bus_log_) [[unlikely]] Log(BusOp::Kind::kWrite, offset, value);
    vga.Write(offset, value);
  }
  // The Map Mask set to `plane` alone (index and data, two port writes) and the write of
  // `value` at `offset`, their time spent in advance: a pixel write. Where nothing logs the
  // bus, runs are on and the adapter stores one plane's byte as it is, what the three
  // accesses set is set directly.
  [[gnu::always_inline]] void WritePlanePrepaid(uint16_t offset, unsigned plane, uint8_t value) {
    if (direct_ && vga.PlainWrites()) [[likely]] {
      vga.WriteOnePlane(offset, plane, value);
      return;
    }
    OutPrepaid(vga::kSequencerIndex, vga::kMapMask);
    OutPrepaid(vga::kSequencerData, static_cast<uint8_t>(1u << (plane & 3)));
    WriteVideoPrepaid(offset, value);
  }
  // What a pixel write costs in all: the primitive's CPU work, the Map Mask (two port
  // writes) and the memory write. Writes observe no time, so PutPixel spends it at once.
  uint64_t PutPixelNs() const { return put_pixel_ns_; }
  // A step of a loop, a pixel read (the primitive's CPU work, the Read Map Select as two
  // port writes, the memory read) and a pixel write: the point copy of the transitions.
  uint64_t StepCopyPixelNs() const { return step_copy_pixel_ns_; }
  // A step of a loop and a pixel write: the point clear of the transitions.
  uint64_t StepPutPixelNs() const { return uint64_t{cost_.loop_ns} + put_pixel_ns_; }
  // What a pixel read costs in all: the primitive's CPU work, the Read Map Select (two port
  // writes) and the memory read.
  uint64_t GetPixelNs() const {
    return uint64_t{cost_.call_ns} + 2 * cost_.port_write_ns + cost_.video_read_ns;
  }

  // --- BIOS video services (int 10h) and its data area (bios.cpp) ---
  uint16_t ReadBiosWord(uint16_t offset);
  void WriteBiosWord(uint16_t offset, uint16_t value);
  void Int10(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, const uint8_t* es_dx);
  void SetVideoMode(uint8_t mode) { Int10(mode, 0, 0, 0, nullptr); }
  void SetRefresh(bool on) { Int10(on ? 0x1200 : 0x1201, 0x36, 0, 0, nullptr); }
  void LoadDacBlock(uint16_t first, uint16_t count, const uint8_t* table) {
    Int10(0x1012, first, count, 0, table);
  }
  // Teletype output (int 10h, AH 0Eh): the character at the cursor, which moves on; bell,
  // backspace, carriage return and line feed as controls; the screen scrolls up at the
  // bottom. In text mode only; its time is part of the call that writes.
  void Teletype(uint8_t c);

  // --- BIOS keyboard services (int 16h; bios.cpp) ---
  bool KeyPressed();
  uint8_t ReadKey();

  // --- Run-time services (run_time.cpp) ---
  void Sound(uint16_t hz);
  void NoSound();
  TimeOfDay GetTime() {
    Spend(cost_.time_of_day_ns);
    return ticks_.At(Now());
  }
  // Reads the time of day again and again, as a busy loop does, until its hundredths differ
  // from `last`, and returns that reading. The readings in between are not made one by one
  // but counted: the clock ends where the last of them left it, and each frame event is
  // taken at the reading that reaches it, exactly as with one call per reading.
  TimeOfDay PollTimeOfDayChange(uint8_t last);
  void Randomize();
  uint16_t RandomBelow(uint16_t bound);
  // A line on the console; a failed write ends the show through the run-time error stop.
  void WriteLine(std::string_view line, CallSite site);
  [[noreturn]] void End(int status);
  [[noreturn]] void RuntimeError(uint16_t code, CallSite site);
  // The I/O check that follows each file operation.
  void IoCheck(uint16_t code, CallSite site) {
    if (code != 0) [[unlikely]] RuntimeError(code, site);
  }

  // --- Files, each followed by the I/O check ---
  int OpenFile(std::string_view name, OpenMode mode, CallSite site);
  uint32_t ReadFile(int handle, uint8_t* buffer, uint32_t count, CallSite site);
  uint32_t FileSize(int handle, CallSite site);
  void SeekFile(int handle, uint32_t position, CallSite site);
  void CloseFile(int handle, CallSite site);

  // --- For the host, the tools and tests ---
  void Report(Event event);  // to the host's trace, stamped with the current time
  bool Reporting() const { return host_ != nullptr; }
  void LogBus(std::vector<BusOp>* log) {
    bus_log_ = log;
    direct_ = runs_ && bus_log_ == nullptr;
  }
  Keyboard& keyboard() { return keyboard_; }
  const Random& random() const { return random_; }
  FileSystem& files() { return files_; }
  TimerTicks& ticks() { return ticks_; }
  SpeakerState speaker() const { return speaker_.State(); }
  // Let the clock run to the start of the next frame's display (nothing else happens).
  void RunToNextFrame();
  static uint64_t FrameStartNs(uint64_t frame);
  static uint64_t RetraceStartNs(uint64_t frame);
  static uint64_t RetraceEndNs(uint64_t frame);

  vga::Adapter vga;

 private:
  class Frame;
  // The BIOS mode set, int 10h AH = 00h.
  void SetMode(uint8_t al);
  void OutOther(uint16_t port, uint8_t value);
  void LoadTextMode(bool clear);
  void SetTextCursor();
  [[gnu::cold, gnu::noinline]] void ServiceEvents();
  void DeliverClockEvent();
  void SetNextEvent() {
    next_event_ns_ = clock_events_.empty() ? frame_event_ns_ : std::min(frame_event_ns_, clock_events_.front().t_ns);
  }
  struct Timed {
    uint64_t t_ns = 0;
    uint64_t order = 0;  // the order scheduled, among equal times
    ClockEvent event;
    // For a min-heap under std::push_heap.
    bool operator<(const Timed& o) const { return t_ns != o.t_ns ? t_ns > o.t_ns : order > o.order; }
  };
  [[gnu::cold, gnu::noinline]] void SpendPixelOnClock(unsigned plane);
  uint64_t AllowancesNs() const {
    return static_cast<uint64_t>(pixel_allowance_ns_[0] + pixel_allowance_ns_[1] + pixel_allowance_ns_[2] +
                                 pixel_allowance_ns_[3]);
  }
  // Takes back what the allowances hold, so that the clock is the time.
  void Settle() {
    now_ns_ -= AllowancesNs();
    pixel_allowance_ns_ = {};
  }
  [[gnu::cold, gnu::noinline]] void Log(BusOp::Kind kind, uint16_t address, uint8_t value);
  void SpeakerChanged();

  Profile cost_ = DefaultProfile();
  uint64_t put_pixel_ns_ = 0;
  uint64_t step_copy_pixel_ns_ = 0;
  const Profile* profile_ = &DefaultProfile();
  uint64_t now_ns_ = 0;  // the time plus what the pixel allowances hold
  std::array<int64_t, 4> pixel_allowance_ns_{};
  uint64_t next_event_ns_ = 0;   // the sooner of the next frame event and clock event
  uint64_t frame_event_ns_ = 0;  // the next retrace start or frame start
  std::vector<Timed> clock_events_;  // a heap, soonest first
  uint64_t clock_events_made_ = 0;
  uint64_t frame_index_ = 0;
  // Counts the frames whose picture may differ from the frame before; never reset, so
  // that a host never takes a picture after a Reset for one it saw before.
  uint64_t picture_generation_ = 0;
  bool next_is_retrace_ = true;
  Host* host_ = nullptr;
  std::vector<BusOp>* bus_log_ = nullptr;
  bool runs_ = true;
  bool direct_ = true;  // runs on and no bus log: accesses may set what they set directly
  Keyboard keyboard_;
  Speaker speaker_;
  SpeakerState last_speaker_;
  TimerTicks ticks_;
  Random random_;
  FileSystem files_;
  std::array<uint8_t, 256> bios_data_{};
  std::optional<uint64_t> seed_;
};

// The PC the show runs on.
extern Machine pc;

// Reads a text file as the run time does: 128 bytes at a time through DOS, every byte after
// the end of the file reading as 26 (Ctrl+Z).
class TextFile {
 public:
  static constexpr uint32_t kBufferSize = 128;
  static constexpr uint8_t kEndOfFile = 26;

  // Opens for reading only. `read_site` names the reads in a run-time error line.
  TextFile(Machine& m, std::string_view name, CallSite open_site, CallSite read_site);
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  uint8_t Peek() {
    if (pos_ == len_) [[unlikely]] Fill();
    return pos_ < len_ ? buffer_[pos_] : kEndOfFile;
  }
  uint8_t Get() {
    const uint8_t b = Peek();
    if (pos_ < len_) ++pos_;
    return b;
  }
  bool AtEnd() {
    Peek();
    return pos_ == len_;
  }
  // The bytes in the buffer from the current one on: taking them makes no read through DOS.
  std::span<const uint8_t> Buffered() const { return {buffer_.data() + pos_, len_ - pos_}; }
  // Takes `count` of the buffered bytes at once, as Get() for each would.
  void Skip(uint32_t count) { pos_ += std::min(count, len_ - pos_); }
  // Names the reads from here on, so that each read of a loader has its own call site.
  void SetReadSite(CallSite site) { read_site_ = site; }
  void Close(CallSite site);
  Machine& machine() const { return m_; }

 private:
  void Fill();
  Machine& m_;
  CallSite read_site_;
  int handle_ = -1;
  std::array<uint8_t, kBufferSize> buffer_{};
  uint32_t pos_ = 0;
  uint32_t len_ = 0;
  bool eof_ = false;
};

}  // namespace platform
