// The run-time services of the emulated PC that the show calls: the tone, the random
// source, console lines, the program's end and the run-time error stop, DOS files with the
// I/O check, and the text file reader.
#include <cstdio>

#include "platform/machine.h"

namespace platform {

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
  // DOS writes the console through the BIOS teletype, so the line is on the text screen too.
  for (const char c : line) Teletype(static_cast<uint8_t>(c));
  Teletype('\r');
  Teletype('\n');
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
