#include "host/record/wav_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

constexpr size_t kHeaderSize = 44;
constexpr size_t kBlock = 4096;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

uint64_t SamplesFor(uint64_t t_ns, int rate) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(t_ns) * rate + 500'000'000) / 1'000'000'000);
}

std::string WavRecorder::Reason() const {
  return file_.target() + ": " + (errno != 0 ? std::strerror(errno) : "write error");
}

std::string WavRecorder::Open(const std::string& target, bool filter) {
  if (std::string error = file_.Open(target); !error.empty()) return error;
  synth_ = SpeakerSynth(kRate, filter);
  block_.resize(kBlock);
  bytes_.resize(kBlock * 2);
  // The sizes are filled in at the end; where the file cannot be sought (a pipe) they stay
  // at their largest, which players read as "up to the end".
  return WriteHeader(0x7FFFFFF0 / 2);
}

std::string WavRecorder::WriteHeader(uint64_t samples) {
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(samples * 2, 0xFFFFFFFFu - kHeaderSize));
  uint8_t h[kHeaderSize];
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, static_cast<uint32_t>(data + kHeaderSize - 8));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 1);  // mono
  Put32(h + 24, kRate);
  Put32(h + 28, kRate * 2);
  Put16(h + 32, 2);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
  errno = 0;
  if (std::fwrite(h, 1, kHeaderSize, file_.stream()) != kHeaderSize) return Reason();
  return "";
}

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
    if (std::string error = WriteHeader(total); !error.empty()) return error;
  }
  return file_.Commit();
}

}  // namespace host
