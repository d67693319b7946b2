// The machine itself: the virtual clock and its frame events, and the bus (the ports,
// the video window). The BIOS is in bios.cpp, the
// run-time services in run_time.cpp.
#include "platform/machine.h"

#include <algorithm>

namespace platform {

Machine pc;

namespace {

// In 128 bits: dots times the numerator passes 64 bits after 212 virtual days.
uint64_t DotsToNs(uint64_t dots) {
  const unsigned __int128 n = static_cast<unsigned __int128>(dots) * vga::kDotNsNumerator;
  return static_cast<uint64_t>((n + vga::kDotNsDenominator - 1) / vga::kDotNsDenominator);
}

}  // namespace

uint64_t Machine::FrameStartNs(uint64_t frame) { return DotsToNs(frame * vga::kDotsPerFrame); }
uint64_t Machine::RetraceStartNs(uint64_t frame) {
  return DotsToNs(frame * vga::kDotsPerFrame + vga::kRetraceFirstLine * vga::kDotsPerLine);
}
uint64_t Machine::RetraceEndNs(uint64_t frame) {
  return DotsToNs(frame * vga::kDotsPerFrame +
                  (vga::kRetraceFirstLine + vga::kRetraceLines) * vga::kDotsPerLine);
}

// What the display shows now, composed only when the host asks for it.
class Machine::Frame final : public FrameSource {
 public:
  Frame(const vga::Adapter& a, uint64_t generation, uint64_t index) : a_(a), generation_(generation), index_(index) {}
  bool Blank() const override { return a_.Blank(); }
  void Indexed(uint8_t* pixels, uint32_t* palette) const override {
    a_.ComposeIndexed(pixels);
    for (int i = 0; i < 256; ++i) palette[i] = a_.dac.xrgb[i];
  }
  uint64_t Generation() const override { return generation_; }
  bool Text() const override { return a_.ShowsText(); }
  void TextXrgb(uint32_t* pixels) const override { a_.ComposeText(pixels, index_); }
  uint64_t TextGeneration() const override { return generation_ << 8 | (index_ / vga::kCursorBlinkFrames & 0xFF); }

 private:
  const vga::Adapter& a_;
  uint64_t generation_;
  uint64_t index_;
};

void Machine::Reset(const Settings& settings) {
  profile_ = settings.profile;
  cost_ = *settings.profile;
  put_pixel_ns_ = uint64_t{cost_.call_ns} + 2 * cost_.port_write_ns + cost_.video_write_ns;
  step_copy_pixel_ns_ = uint64_t{cost_.loop_ns} + cost_.call_ns + 2 * cost_.port_write_ns + cost_.video_read_ns + put_pixel_ns_;
  now_ns_ = 0;
  pixel_allowance_ns_ = {};
  frame_index_ = 0;
  next_is_retrace_ = true;
  frame_event_ns_ = next_event_ns_ = RetraceStartNs(0);
  clock_events_.clear();
  clock_events_made_ = 0;
  vga.Reset();
  vga.SetRetraceWindow(RetraceStartNs(0), RetraceEndNs(0), 0);
  keyboard_ = {};
  speaker_ = {};
  last_speaker_ = {};
  ticks_ = {};
  ticks_.SetStart(settings.start);
  random_ = {};
  seed_ = settings.seed;
  files_.CloseAll();
  files_.SetDirectory(settings.directory);
  files_.SetMemoryFiles(settings.memory_files);
  bios_data_.fill(0);
  LogBus(nullptr);
  // The BIOS leaves the adapter in colour text mode at power-on.
  Int10(0x0003, 0, 0, 0, nullptr);
  now_ns_ = 0;
  frame_event_ns_ = next_event_ns_ = RetraceStartNs(0);
}

void Machine::Schedule(uint64_t t_ns, const ClockEvent& event) {
  clock_events_.push_back({t_ns, clock_events_made_++, event});
  std::push_heap(clock_events_.begin(), clock_events_.end());
  SetNextEvent();
}

void Machine::Unschedule(uint32_t tag) {
  std::erase_if(clock_events_, [tag](const Timed& t) { return t.event.tag == tag; });
  std::make_heap(clock_events_.begin(), clock_events_.end());
  SetNextEvent();
}

void Machine::DeliverClockEvent() {
  std::pop_heap(clock_events_.begin(), clock_events_.end());
  const Timed timed = clock_events_.back();
  clock_events_.pop_back();
  SetNextEvent();
  if (timed.event.kind == ClockEvent::Kind::kKey) keyboard_.Push(timed.event.stroke);
  if (timed.event.kind == ClockEvent::Kind::kBreak) keyboard_.PushBreak();
  if (host_ == nullptr) return;
  // The access that reached the event is not yet made: the clock stands at the event.
  const uint64_t resume_ns = now_ns_;
  now_ns_ = timed.t_ns;
  host_->OnClockEvent(timed.t_ns, timed.event);
  now_ns_ = resume_ns;
}

void Machine::ServiceEvents() {
  Settle();
  while (now_ns_ >= next_event_ns_) {
    if (!clock_events_.empty() && clock_events_.front().t_ns < frame_event_ns_) {
      DeliverClockEvent();
    } else if (next_is_retrace_) {
      // The CRTC takes the start address at the beginning of the vertical retrace.
      vga.LatchStartAddress();
      next_is_retrace_ = false;
      frame_event_ns_ = FrameStartNs(frame_index_ + 1);
      SetNextEvent();
    } else {
      ++frame_index_;
      const uint64_t start = FrameStartNs(frame_index_);
      vga.SetRetraceWindow(RetraceStartNs(frame_index_), RetraceEndNs(frame_index_), start);
      next_is_retrace_ = true;
      frame_event_ns_ = RetraceStartNs(frame_index_);
      SetNextEvent();
      if (vga.TakeTouched()) ++picture_generation_;
      if (host_ != nullptr) {
        if (host_->WantsFrames()) {
          const Frame frame(vga, picture_generation_, frame_index_);
          host_->OnFrame(start, &frame);
        } else {
          host_->OnFrame(start, nullptr);
        }
      }
    }
  }
}

void Machine::SpendPixelOnClock(unsigned plane) {
  pixel_allowance_ns_[plane] += static_cast<int64_t>(put_pixel_ns_);
  Settle();
  Spend(put_pixel_ns_);
  // Half of the time before the next event, shared by the planes: the other half keeps
  // the accesses between pixels from reaching the event early on the clock, where each
  // would take the time back. Nothing is set aside where accesses are made one by one.
  const uint64_t share = TimeBeforeEvent() / 8;
  if (share < put_pixel_ns_) return;
  pixel_allowance_ns_.fill(static_cast<int64_t>(share));
  now_ns_ += 4 * share;
}

void Machine::RunToNextFrame() {
  Settle();
  Spend(0);  // take the events that writes have passed
  const uint64_t target = FrameStartNs(frame_index_ + 1);
  Spend(target - now_ns_);
}

void Machine::OutOther(uint16_t port, uint8_t value) {
  if (port >= 0x3C0 && port <= 0x3DF) {
    vga.Out(port, value);
  } else if (port == kPitChannel2 || port == kPitControl || port == kSystemControlB) {
    speaker_.Out(port, value);
    SpeakerChanged();
  }
}

uint8_t Machine::In8(uint16_t port) {
  Spend(cost_.port_read_ns);
  uint8_t v = 0xFF;
  if (port >= 0x3C0 && port <= 0x3DF) {
    v = vga.In(port, Now());
  } else if (port == kSystemControlB) {
    v = speaker_.In(port);
  }
  if (bus_log_) [[unlikely]] Log(BusOp::Kind::kIn, port, v);
  return v;
}

uint8_t Machine::PollVerticalRetrace(bool retrace) {
  const uint64_t each = cost_.port_read_ns;
  for (;;) {
    Settle();
    // Within the reads that reach no event the retrace window stands still, so the first
    // that sees the bit wanted is known: reading k ends at now + k x each.
    const uint64_t budget = each == 0 ? 0 : TimeBeforeEvent() / each;
    if (budget > 0) {
      const uint64_t begin = vga.RetraceBeginNs(), end = vga.RetraceEndNs();
      const auto first_at_or_after = [&](uint64_t t) -> uint64_t {
        return t <= now_ns_ + each ? 1 : (t - now_ns_ + each - 1) / each;
      };
      uint64_t k = budget + 1;  // none of the reads within the budget
      if (retrace) {
        const uint64_t first = first_at_or_after(begin);
        if (begin < end && now_ns_ + first * each < end) k = first;
      } else if (now_ns_ + each < begin || now_ns_ + each >= end) {
        k = 1;
      } else {
        k = first_at_or_after(end);
      }
      // The reads before the one made here see the other state and change nothing else.
      Charge((std::min(k, budget + 1) - 1) * each);
    }
    const uint8_t v = In8(vga::kInputStatus1);
    if (((v & vga::kVerticalRetrace) != 0) == retrace) return v;
  }
}

void Machine::Log(BusOp::Kind kind, uint16_t address, uint8_t value) {
  bus_log_->push_back({kind, address, value});
}

void Machine::SpeakerChanged() {
  const SpeakerState s = speaker_.State();
  if (s == last_speaker_) return;
  last_speaker_ = s;
  if (host_ != nullptr) host_->OnSpeaker(Now(), s);
}

TimeOfDay Machine::PollTimeOfDayChange(uint8_t last) {
  const uint64_t cost = cost_.time_of_day_ns;
  for (;;) {
    Settle();
    // Readings that reach neither the next event nor the next tick see the same time of
    // day as the one before them; only their count matters.
    const uint64_t limit = std::min(next_event_ns_, ticks_.NextTickNs());
    if (cost > 0 && limit > now_ns_ + cost) now_ns_ += (limit - now_ns_ - 1) / cost * cost;
    const TimeOfDay t = GetTime();
    if (t.hundredths != last) return t;
  }
}

void Machine::Report(Event event) {
  if (host_ == nullptr) return;
  event.t_ns = Now();
  host_->OnEvent(event);
}

}  // namespace platform
