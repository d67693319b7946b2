#include "platform/machine.h"

#include <algorithm>
#include <cstdio>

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
  Frame(const vga::Adapter& a, uint64_t generation) : a_(a), generation_(generation) {}
  bool Blank() const override { return a_.Blank(); }
  void Indexed(uint8_t* pixels, uint32_t* palette) const override {
    a_.ComposeIndexed(pixels);
    for (int i = 0; i < 256; ++i) palette[i] = a_.dac.xrgb[i];
  }
  void Xrgb(uint32_t* pixels) const override { a_.ComposeXrgb(pixels); }
  uint64_t Generation() const override { return generation_; }

 private:
  const vga::Adapter& a_;
  uint64_t generation_;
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
  next_event_ns_ = RetraceStartNs(0);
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
  bios_data_.fill(0);
  LogBus(nullptr);
  // The BIOS leaves the adapter in colour text mode at power-on.
  Int10(0x0003, 0, 0, 0, nullptr);
  now_ns_ = 0;
  next_event_ns_ = RetraceStartNs(0);
}

void Machine::ServiceEvents() {
  Settle();
  while (now_ns_ >= next_event_ns_) {
    if (next_is_retrace_) {
      // The CRTC takes the start address at the beginning of the vertical retrace.
      vga.LatchStartAddress();
      next_is_retrace_ = false;
      next_event_ns_ = FrameStartNs(frame_index_ + 1);
    } else {
      ++frame_index_;
      const uint64_t start = FrameStartNs(frame_index_);
      vga.SetRetraceWindow(RetraceStartNs(frame_index_), RetraceEndNs(frame_index_), start);
      next_is_retrace_ = true;
      next_event_ns_ = RetraceStartNs(frame_index_);
      if (vga.TakeTouched()) ++picture_generation_;
      if (host_ != nullptr) {
        if (host_->WantsFrames()) {
          const Frame frame(vga, picture_generation_);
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

void Machine::CopyVideo(uint16_t source, uint16_t destination, uint16_t count, bool descending) {
  const uint64_t read_ns = cost_.video_read_ns;
  const uint64_t group_ns = read_ns + cost_.video_write_ns;
  for (uint32_t done = 0; done != count;) {
    // The read is the access that takes a frame event; the m-th read of a run comes
    // (m - 1) groups and one read after its start.
    const uint64_t budget = vga.LatchCopies() ? TimeBeforeEvent() : 0;
    if (budget != 0 && budget >= read_ns) {
      const uint64_t fit = group_ns == 0 ? count : (budget - read_ns) / group_ns + 1;
      const uint32_t m = static_cast<uint32_t>(std::min<uint64_t>(count - done, fit));
      const uint32_t first = descending ? count - done - m : done;
      Charge(m * group_ns);
      vga.CopyGroups(static_cast<uint16_t>(source + first), static_cast<uint16_t>(destination + first), m, descending);
      done += m;
      continue;
    }
    const uint32_t k = descending ? count - 1 - done : done;
    WriteVideo(static_cast<uint16_t>(destination + k), ReadVideo(static_cast<uint16_t>(source + k)));
    ++done;
  }
}

void Machine::FillVideo(uint16_t offset, uint16_t count, uint8_t value) {
  if (runs_ && bus_log_ == nullptr && vga.PlainFills()) {
    Charge(uint64_t{count} * cost_.video_write_ns);
    vga.FillGroups(offset, count, value);
    return;
  }
  for (uint16_t i = 0; i < count; ++i) WriteVideo(offset++, value);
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

uint16_t Machine::ReadBiosWord(uint16_t offset) {
  Spend(cost_.ram_access_ns);
  offset &= 0xFE;
  return static_cast<uint16_t>(bios_data_[offset] | bios_data_[offset + 1] << 8);
}

void Machine::WriteBiosWord(uint16_t offset, uint16_t value) {
  Spend(cost_.ram_access_ns);
  offset &= 0xFE;
  bios_data_[offset] = static_cast<uint8_t>(value);
  bios_data_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void Machine::Int10(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t /*dx*/, const uint8_t* es_dx) {
  using namespace vga;
  Spend(cost_.bios_call_ns);
  const uint8_t ah = ax >> 8, al = ax & 0xFF, bl = bx & 0xFF;
  if (ah == 0x00) {
    const uint8_t mode = al & 0x7F;
    if (mode != 0x13 && mode != 0x03) return;  // the BIOS of this PC sets no other mode
    Spend(cost_.mode_set_ns);
    const bool graphics = mode == 0x13;
    vga.seq = {};
    vga.crtc = {};
    vga.gc = {};
    vga.attr = {};
    vga.WriteSequencer(kClockingMode, graphics ? 0x01 : 0x00);
    vga.WriteSequencer(kMapMask, graphics ? 0x0F : 0x03);
    vga.WriteSequencer(kMemoryMode, graphics ? 0x0E : 0x02);
    vga.crtc.reg[kOffset] = 0x28;
    vga.crtc.reg[kUnderlineLocation] = graphics ? 0x40 : 0x1F;
    vga.crtc.reg[kModeControl] = 0xA3;
    vga.crtc.reg[0x09] = graphics ? 0x41 : 0x4F;
    vga.gc.reg[kGraphicsMode] = graphics ? 0x40 : 0x10;
    vga.gc.reg[0x06] = graphics ? 0x05 : 0x0E;
    vga.gc.reg[0x08] = 0xFF;
    vga.attr.reg[0x10] = graphics ? 0x41 : 0x0C;
    vga.attr.reg[0x12] = 0x0F;
    for (uint8_t i = 0; i < 16; ++i) vga.attr.reg[i] = graphics ? i : (i < 8 ? i : i + 0x30);
    vga.attr.reg[6] = graphics ? 6 : 0x14;
    vga.attr.index = kPaletteAddressSource;
    vga.attr.data_state = false;
    vga.text_mode = !graphics;
    vga.UpdateModes();
    vga.LatchStartAddress();
    if (!(al & 0x80)) vga.ClearMemory();
    const auto& palette = DefaultPalette();
    for (int i = 0; i < 256; ++i) vga.dac.Set(static_cast<uint8_t>(i), palette[i]);
    bios_data_[kBiosVideoMode] = mode;
    bios_data_[kBiosPageOffset] = bios_data_[kBiosPageOffset + 1] = 0;
  } else if (ah == 0x12 && bl == 0x36) {
    // Video refresh control: AL = 0 on, 1 off (the sequencer's screen-off bit).
    uint8_t clocking = vga.seq.reg[kClockingMode];
    clocking = al == 0x01 ? (clocking | kScreenOff) : (clocking & ~kScreenOff);
    vga.WriteSequencer(kClockingMode, clocking);
  } else if (ax == 0x1012 && es_dx != nullptr) {
    for (uint16_t i = 0; i < cx; ++i) {
      Spend(cost_.dac_entry_ns);
      const uint8_t* t = es_dx + 3 * i;
      vga.dac.Set(static_cast<uint8_t>(bx + i), {t[0], t[1], t[2]});
    }
    vga.Touch();
    if (host_ != nullptr) Report({.kind = Event::Kind::kPalette, .a = bx, .b = cx});
  }
}

bool Machine::KeyPressed() {
  Spend(cost_.key_test_ns);
  return keyboard_.Waiting();
}

uint8_t Machine::ReadKey() {
  Spend(cost_.key_read_ns);
  while (!keyboard_.Waiting()) Spend(cost_.key_read_ns);  // the BIOS waits for a key
  if (keyboard_.BreakRaised()) {
    keyboard_.Flush();
    // The break ends the show with 255 whether or not "^C" could be written.
    Spend(cost_.console_line_ns);
    if (host_ != nullptr) {
      Report({.kind = Event::Kind::kConsole, .text = "^C"});
      host_->OnConsoleLine(Now(), "^C");
    }
    End(255);
  }
  const uint8_t code = keyboard_.Take();
  if (host_ != nullptr) Report({.kind = Event::Kind::kKey, .a = code});
  return code;
}

void Machine::Sound(uint16_t hz) {
  Spend(cost_.call_ns);
  if (hz <= 18) return;  // the divisor would not fit in 16 bits
  const uint16_t divisor = static_cast<uint16_t>(1193181u / hz);
  Out8(kPitControl, 0xB6);
  Out8(kPitChannel2, static_cast<uint8_t>(divisor));
  Out8(kPitChannel2, static_cast<uint8_t>(divisor >> 8));
  Out8(kSystemControlB, In8(kSystemControlB) | 0x03);
  if (host_ != nullptr) Report({.kind = Event::Kind::kTone, .a = hz});
}

void Machine::NoSound() {
  Spend(cost_.call_ns);
  Out8(kSystemControlB, In8(kSystemControlB) & 0xFC);
  if (host_ != nullptr) Report({.kind = Event::Kind::kTone, .a = 0});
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

void Machine::Randomize() {
  const TimeOfDay t = GetTime();
  if (seed_) return random_.Seed(*seed_);
  random_.Seed(uint64_t{t.hours} << 24 | uint64_t{t.minutes} << 16 | uint64_t{t.seconds} << 8 |
               t.hundredths);
}

uint16_t Machine::RandomBelow(uint16_t bound) {
  Spend(cost_.call_ns);
  return static_cast<uint16_t>(random_.Below(bound));
}

void Machine::WriteLine(std::string_view line, CallSite site) {
  Spend(cost_.console_line_ns);
  if (host_ != nullptr) {
    Report({.kind = Event::Kind::kConsole, .text = std::string(line)});
    if (!host_->OnConsoleLine(Now(), line)) RuntimeError(kDiskWriteError, site);
  }
}

void Machine::End(int status) {
  if (host_ != nullptr) Report({.kind = Event::Kind::kExit, .a = status});
  files_.CloseAll();
  throw ProgramEnd{status};
}

void Machine::RuntimeError(uint16_t code, CallSite site) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.", code, site.segment,
                site.offset);
  Spend(cost_.console_line_ns);
  if (host_ != nullptr) {
    Report({.kind = Event::Kind::kConsole, .text = line});
    host_->OnConsoleLine(Now(), line);
  }
  End(code);
}

int Machine::OpenFile(std::string_view name, OpenMode mode, CallSite site) {
  Spend(cost_.dos_open_ns);
  int handle = -1;
  IoCheck(files_.Open(name, mode, &handle), site);
  return handle;
}

uint32_t Machine::ReadFile(int handle, uint8_t* buffer, uint32_t count, CallSite site) {
  uint32_t got = 0;
  const uint16_t code = files_.Read(handle, buffer, count, &got);
  Spend(cost_.dos_call_ns + uint64_t{cost_.dos_byte_ns} * got);
  IoCheck(code, site);
  return got;
}

uint32_t Machine::FileSize(int handle, CallSite site) {
  Spend(cost_.dos_call_ns);
  uint32_t size = 0;
  IoCheck(files_.Size(handle, &size), site);
  return size;
}

void Machine::SeekFile(int handle, uint32_t position, CallSite site) {
  Spend(cost_.dos_call_ns);
  IoCheck(files_.Seek(handle, position), site);
}

void Machine::CloseFile(int handle, CallSite site) {
  Spend(cost_.dos_close_ns);
  IoCheck(files_.Close(handle), site);
}

void Machine::Report(Event event) {
  if (host_ == nullptr) return;
  event.t_ns = Now();
  host_->OnEvent(event);
}

TextFile::TextFile(Machine& m, std::string_view name, CallSite open_site, CallSite read_site)
    : m_(m), read_site_(read_site) {
  handle_ = m_.OpenFile(name, OpenMode::kReadOnly, open_site);
}

TextFile::~TextFile() {
  // A run-time error stop unwinds through here; the file must not stay open.
  if (handle_ >= 0) m_.files().Close(handle_);
}

void TextFile::Fill() {
  if (eof_) return;
  pos_ = 0;
  len_ = m_.ReadFile(handle_, buffer_.data(), kBufferSize, read_site_);
  if (len_ == 0) eof_ = true;
}

void TextFile::Close(CallSite site) {
  const int h = handle_;
  handle_ = -1;
  m_.CloseFile(h, site);
}

}  // namespace platform
