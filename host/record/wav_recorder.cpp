/*
 * Turns speaker changes into a mono PCM file, written in blocks as virtual time advances. Open
 * writes a provisional header, Speaker hands each change to the synthesizer, and Frame serves
 * purely as a clock that lets settled samples out. Finish renders the remainder, rewrites the
 * header with the real sizes or converts the file to RF64, and commits last. Errors travel as
 * strings, with "" for success.
 */
#include "host/record/wav_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace host {
namespace {

constexpr size_t kHeaderSize = 44;
constexpr size_t kRf64HeaderSize = 80;  // the ds64 chunk (8 + 28 bytes) after "WAVE"
constexpr size_t kBlock = 4096;

// Low byte first whatever the host's byte order, as RIFF fields and samples need; higher bits of v
// are dropped.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The "fmt " chunk whole: 48 kHz, 16-bit mono PCM.
void PutFormat(uint8_t* p, int rate) {
  std::memcpy(p, "fmt ", 4);
  Put32(p + 4, 16);
  Put16(p + 8, 1);  // PCM
  Put16(p + 10, 1);  // mono
  Put32(p + 12, static_cast<uint32_t>(rate));
  Put32(p + 16, static_cast<uint32_t>(rate * 2));
  Put16(p + 20, 2);
  Put16(p + 22, 16);
}

}  // namespace

// The product needs 128 bits: at 48000 Hz it would pass 64 bits after about 4.4 days. Adding half
// a second's nanoseconds rounds to nearest: 10,416 ns gives 0 samples, 10,417 ns gives 1.
uint64_t SamplesFor(uint64_t t_ns, int rate) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(t_ns) * rate + 500'000'000) / 1'000'000'000);
}

// Reads errno, so callers clear it before the operation; otherwise an older failure would be named
// here.
std::string WavRecorder::Reason() const {
  return file_.target() + ": " + (errno != 0 ? std::strerror(errno) : "write error");
}

std::string WavRecorder::Open(const std::string& target) {
  if (std::string error = file_.Open(target); !error.empty()) return error;
  block_.resize(kBlock);
  bytes_.resize(kBlock * 2);
  // The sizes are filled in at the end; where the file cannot be sought (a pipe) they stay
  // at their largest, which players read as "up to the end".
  return WriteHeader(0x7FFFFFF0 / 2);
}

std::string WavRecorder::WriteHeader(uint64_t samples) {
  // The cap keeps data + 36 within 32 bits. For 48,000 samples, data is 96,000 and the RIFF size
  // 96,036.
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(samples * 2, 0xFFFFFFFFu - kHeaderSize));
  uint8_t h[kHeaderSize];
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, static_cast<uint32_t>(data + kHeaderSize - 8));
  std::memcpy(h + 8, "WAVE", 4);
  PutFormat(h + 12, kRate);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
  errno = 0;
  if (std::fwrite(h, 1, kHeaderSize, file_.stream()) != kHeaderSize) return Reason();
  return "";
}

// Continues from the synthesizer's position, so an `until` already reached writes nothing. A gap
// of 10,000 samples goes out as 4096, 4096 and 1808.
std::string WavRecorder::RenderTo(uint64_t until) {
  while (synth_.position() < until) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(until - synth_.position(), kBlock));
    synth_.Render(block_.data(), n);
    for (size_t i = 0; i < n; ++i) Put16(&bytes_[2 * i], static_cast<uint16_t>(block_[i]));
    errno = 0;
    if (std::fwrite(bytes_.data(), 2, n, file_.stream()) != n) return Reason();
  }
  return "";
}

std::string WavRecorder::Frame(uint64_t t_ns, const FrameImage*) {
  // A later change can still reach back kLookahead samples before its own time.
  const uint64_t now = synth_.SampleAt(t_ns);
  // Also keeps the unsigned subtraction below from wrapping near time 0.
  if (now <= static_cast<uint64_t>(SpeakerSynth::kLookahead)) return "";
  return RenderTo(now - SpeakerSynth::kLookahead);
}

std::string WavRecorder::Speaker(uint64_t t_ns, platform::SpeakerState state) {
  synth_.Change(t_ns, state);
  return "";
}

std::string WavRecorder::Finish(uint64_t end_ns) {
  const uint64_t total = SamplesFor(end_ns, kRate);
  if (std::string error = RenderTo(total); !error.empty()) return error;
  if (std::fseek(file_.stream(), 0, SEEK_SET) == 0) {
    // With the default limit, 2,147,483,629 samples still fit a plain WAV; one more makes it RF64.
    const bool large = total * 2 + kHeaderSize - 8 > largest_riff_;
    if (std::string error = large ? MakeRf64(total) : WriteHeader(total); !error.empty()) return error;
  }
  return file_.Commit();
}

std::string WavRecorder::MakeRf64(uint64_t samples) {
  errno = 0;
  // The file is reopened by path below, and that second stream cannot see samples still buffered
  // in this one.
  if (std::fflush(file_.stream()) != 0) return Reason();
  const std::string& path = file_.temporary_path();
  std::fstream file(std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size())),
                    std::ios::in | std::ios::out | std::ios::binary);
  if (!file) return Reason();
  // The samples move on by the ds64 chunk, from the end back, so that none is overwritten
  // before it is moved.
  const uint64_t data = samples * 2;
  std::vector<char> block(1 << 20);
  for (uint64_t left = data; left > 0;) {
    const uint64_t n = std::min<uint64_t>(left, block.size());
    left -= n;
    file.seekg(static_cast<std::streamoff>(kHeaderSize + left));
    file.read(block.data(), static_cast<std::streamsize>(n));
    file.seekp(static_cast<std::streamoff>(kRf64HeaderSize + left));
    file.write(block.data(), static_cast<std::streamsize>(n));
    // One check covers the seeks, the read and the write, since a failed stream stays failed; a
    // short read counts too.
    if (!file) return Reason();
  }
  uint8_t h[kRf64HeaderSize];
  std::memcpy(h, "RF64", 4);
  // All ones here and in the data size send readers to the 64-bit sizes in ds64.
  Put32(h + 4, 0xFFFFFFFF);
  std::memcpy(h + 8, "WAVEds64", 8);
  Put32(h + 16, 28);
  Put64(h + 20, data + kRf64HeaderSize - 8);
  Put64(h + 28, data);
  Put64(h + 36, samples);
  Put32(h + 44, 0);  // no table of other chunks' sizes
  PutFormat(h + 48, kRate);
  std::memcpy(h + 72, "data", 4);
  Put32(h + 76, 0xFFFFFFFF);
  // The longer header goes in only now: its last 36 bytes cover where the first samples stood
  // before the move.
  file.seekp(0);
  file.write(reinterpret_cast<const char*>(h), sizeof h);
  // Closing flushes, so the check after it also catches a failure of the last write.
  file.close();
  if (!file) return Reason();
  return "";
}

}  // namespace host
