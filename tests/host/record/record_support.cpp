/*
 * Turns the output of a recording run back into plain values that tests can compare: event times,
 * frame times, colours and samples. Text and WAV files are parsed here directly, PNG goes through
 * the host's own reader, and GIF is handed to a Python process whose output files are read back.
 * Failure shows in the returned value, such as an empty vector, a Wav left not valid or an error
 * text, so callers check that before using the rest.
 */
#include "tests/host/record/record_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/files/png.h"
#include "tests/support/test_machine.h"

namespace record_testing {

namespace {

// A text search, not a JSON parser: the key must be followed by its colon with no space between.
// The 3 skips two quotes and the colon, so for "t":4.5 the parse starts 4 characters in, and
// strtod stops at the comma or brace after the number. A missing key gives -1.
double Number(const std::string& line, const std::string& key) {
  const size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

}  // namespace

TraceTimes ReadTraceTimes(const std::string& path) {
  TraceTimes times;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const double t = Number(line, "t");
    // A later exit event overwrites an earlier one; with none, end_s keeps its -1.
    if (line.find("\"event\":\"exit\"") != std::string::npos) times.end_s = t;
    if (line.find("\"event\":\"tone\"") != std::string::npos) {
      times.tones.emplace_back(t, static_cast<int>(Number(line, "hz")));
    }
    if (line.find("\"event\":\"stage\"") != std::string::npos) {
      times.stages.emplace_back(t, static_cast<int>(Number(line, "step")));
    }
    if (line.find("\"event\":\"open\"") != std::string::npos) times.opens.push_back(t);
    if (line.find("\"event\":\"close\"") != std::string::npos) times.closes.push_back(t);
    if (line.find("\"event\":\"message\"") != std::string::npos) times.messages.push_back(t);
    if (line.find("\"event\":\"console\"") != std::string::npos && line.find("\"text\":\"\"") == std::string::npos) {
      times.console_lines.push_back(t);
    }
  }
  return times;
}

std::vector<double> ReadFrameTimes(const std::string& folder) {
  std::vector<double> times;
  std::ifstream in(folder + "/frames.txt");
  std::string name;
  double t = 0;
  while (in >> name >> t) times.push_back(t);
  return times;
}

std::vector<uint32_t> PngColours(const std::string& path) {
  host::IndexedImage image;
  // The reader returns an error text, so an empty string means success.
  if (!host::ReadIndexedPng(path, &image).empty()) return {};
  std::vector<uint32_t> colours(image.pixels.size());
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = image.palette[image.pixels[i]];
  return colours;
}

Wav ReadWav(const std::string& path) {
  Wav wav;
  const std::string bytes = testing_support::ReadFileText(path);
  // Accepts only the plain layout with a 44-byte header. The size test comes first, so the fixed
  // offsets read below lie within the file.
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
      bytes.compare(36, 4, "data") != 0) {
    return wav;
  }
  // Without the casts to uint8_t, a byte of 0x80 or more could sign-extend and spoil the upper
  // bits.
  auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  wav.channels = static_cast<int>(u16(22));
  wav.rate = static_cast<int>(u32(24));
  wav.bits = static_cast<int>(u16(34));
  const size_t data = u32(40);
  // Format 1 is PCM, and both stored sizes must match the real file length: 1000 bytes need 956 at
  // offset 40 and 992 at offset 4. On a mismatch the header fields stay filled but valid is false.
  if (u16(20) != 1 || data != bytes.size() - 44 || u32(4) != bytes.size() - 8) return wav;
  wav.samples.resize(data / 2);
  std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 2);
  wav.valid = true;
  return wav;
}

std::string PythonWithPillow() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    // The exit status of the import decides.
    const auto r = testing_support::RunProgram("/bin/sh", {"-c", std::string(python) + " -c 'import PIL' 2>/dev/null"});
    if (r.status == 0) return python;
  }
  return "";
}

GifDecoded DecodeGif(const std::string& gif, const std::vector<int>& frames) {
  GifDecoded decoded;
  const std::string out = testing_support::MakeTempDir("gif-decoded");
  std::vector<std::string> args = {PythonWithPillow(), std::string(QUADSHOW_SOURCE_DIR) + "/tests/support/gif_frames.py",
                                   gif, out};
  for (int k : frames) args.push_back(std::to_string(k));
  // env looks a bare python3 up on the PATH.
  const auto r = testing_support::RunProgram("/usr/bin/env", args);
  if (r.status != 0) {
    decoded.error = "Pillow could not decode " + gif + ": " + r.err;
    return decoded;
  }
  std::ifstream durations(out + "/durations.txt");
  for (int d = 0; durations >> d;) decoded.durations_ms.push_back(d);
  for (int k : frames) {
    const std::string bytes = testing_support::ReadFileText(out + "/frame-" + std::to_string(k) + ".rgb");
    std::vector<uint32_t> colours(bytes.size() / 3);
    for (size_t i = 0; i < colours.size(); ++i) {
      // Three bytes a pixel, red first: 12 34 56 in hex becomes 0x123456.
      colours[i] = uint32_t{static_cast<uint8_t>(bytes[3 * i])} << 16 |
                   uint32_t{static_cast<uint8_t>(bytes[3 * i + 1])} << 8 | static_cast<uint8_t>(bytes[3 * i + 2]);
    }
    decoded.frames.push_back(std::move(colours));
  }
  return decoded;
}

bool HaveProgram(const std::string& name) {
  // command -v is built into the shell, hence sh.
  return testing_support::RunProgram("/bin/sh", {"-c", "command -v " + name + " >/dev/null"}).status == 0;
}

}  // namespace record_testing
