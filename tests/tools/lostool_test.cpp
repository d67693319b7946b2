// lostool: its writers read back by the show's loaders, the encode-render round trip, PCX
// files of ImageMagick against an independent decoder, its errors and exit statuses, and
// the picture-set check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/files/png.h"
#include "main/program.h"
#include "tests/support/test_machine.h"
#include "tools/lostool/check.h"
#include "tools/lostool/convert.h"
#include "tools/lostool/image_input.h"
#include "tools/lostool/inspect.h"
#include "tools/lostool/render.h"
#include "tools/lostool/writers.h"

namespace {

using lostool::Picture;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RunProgram;
using testing_support::WriteFileBytes;

const char* const kLostool = "tools/lostool/lostool";

std::string Bundled(const std::string& file) { return std::string(QUADSHOW_SOURCE_DIR) + "/pictures/" + file; }

bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A 200 x 150 image of many colours, as a PNG.
void WriteCardPng(const std::string& path, int seed = 0) {
  host::IndexedImage image;
  image.width = 200;
  image.height = 150;
  for (int i = 0; i < 256; ++i) image.palette.push_back(uint32_t(i) << 16 | uint32_t((i + seed) / 2 % 256) << 8 | uint32_t(255 - i));
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) image.pixels.push_back(static_cast<uint8_t>((x * 3 + y * y / 30 + seed) % 256));
  }
  ASSERT_EQ(host::WritePng(path, image), "");
}

// A picture with flat stretches, long runs across row ends and colours of 192 and above,
// so that the writers' runs, markers and counts all get used.
Picture Fixture(int width, int height, uint32_t seed) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height);
  uint32_t s = seed;
  auto next = [&s] { return s = s * 1664525u + 1013904223u; };
  size_t i = 0;
  while (i < p.pixels.size()) {
    const uint32_t r = next();
    const size_t run = (r >> 8) % 7 == 0 ? 200 + (r >> 16) % 400 : 1 + (r >> 12) % 5;
    const uint8_t colour = static_cast<uint8_t>(r >> 24);
    for (size_t k = 0; k < run && i < p.pixels.size(); ++k) p.pixels[i++] = colour;
  }
  for (int c = 0; c < 768; ++c) p.palette[c] = static_cast<uint8_t>((c * 37 + seed) % 64);
  return p;
}

// The picture's rectangle of a rendered screen equals the picture, and the DAC its palette.
void ExpectRendered(const lostool::RenderResult& r, const Picture& p, int x, int y) {
  ASSERT_EQ(r.status, 0) << r.error_line;
  const Picture got = lostool::Crop(r.screen, r.dac, x, y, p.width, p.height);
  int wrong = 0;
  for (size_t i = 0; i < p.pixels.size() && wrong < 5; ++i) {
    if (got.pixels[i] != p.pixels[i]) {
      ++wrong;
      ADD_FAILURE() << "pixel " << i % p.width << "," << i / p.width << ": " << int{got.pixels[i]}
                    << " instead of " << int{p.pixels[i]};
    }
  }
  EXPECT_EQ(r.dac, p.palette);
  for (int c = 0; c < 256; ++c) {
    ASSERT_EQ(r.screen.palette[c], lostool::PaletteXrgb(p.palette, c)) << "colour " << c;
  }
}

lostool::RenderResult RenderBytes(const std::string& bytes, uint16_t x = 0, uint16_t y = 0) {
  const std::string dir = MakeTempDir("render");
  WriteFileBytes(dir + "/pic.los", bytes);
  lostool::RenderRequest request;
  request.path = dir + "/pic.los";
  request.x = x;
  request.y = y;
  return lostool::RenderFile(platform::pc, request);
}

TEST(PackedCountTest, MatchesTheRunCounterRuleBothWays) {
  struct Row {
    uint8_t count;
    int first, later;
  };
  for (const Row& row : {Row{0, 255, 254}, Row{1, 256, 255}, Row{2, 1, 256}, Row{3, 2, 1}, Row{255, 254, 253}}) {
    EXPECT_EQ(lostool::PackedPositions(row.count, true), row.first) << int{row.count};
    EXPECT_EQ(lostool::PackedPositions(row.count, false), row.later) << int{row.count};
  }
  for (int n = 1; n <= 256; ++n) {
    for (bool first : {true, false}) {
      EXPECT_EQ(lostool::PackedPositions(lostool::PackedCount(n, first), first), n) << n << " " << first;
    }
  }
}

struct WriterCase {
  const char* name;
  lostool::Format format;
  bool packed;
  int width, height;
  int first_run;  // length of the picture's first run, for the first pair's own counting
};

class WriterRoundTripTest : public ::testing::TestWithParam<WriterCase> {};

// What the writers make, the show's loaders draw back exactly: pixels and palette.
TEST_P(WriterRoundTripTest, ShowsLoaderDrawsThePictureBack) {
  const WriterCase& c = GetParam();
  Picture p = Fixture(c.width, c.height, static_cast<uint32_t>(c.width * 7 + c.first_run));
  for (int i = 0; i < c.first_run; ++i) p.pixels[i] = 77;
  p.pixels[c.first_run] = 78;
  // Later runs whose counts wrap round (254 to 256 positions) and the shortest ones.
  size_t at = c.first_run + 1;
  for (const int run : {254, 255, 256, 1, 2, 253, 257, 512}) {
    if (at + run + 1 > p.pixels.size()) break;
    std::fill_n(p.pixels.begin() + at, run, static_cast<uint8_t>(run % 250));
    at += run;
  }
  const std::string bytes = c.format == lostool::Format::kPcx ? lostool::EncodePcx(p)
                                                              : lostool::EncodeTextImage(p, c.packed);
  ExpectRendered(RenderBytes(bytes, 40, 30), p, 40, 30);
  if (c.format == lostool::Format::kPcx) {
    const lostool::PcxInfo info = lostool::ReadPcxInfo(bytes);
    EXPECT_EQ(info.runs_across_rows, 0u);
    EXPECT_EQ(info.bytes_per_line % 2, 0);
    EXPECT_TRUE(info.data_complete);
    EXPECT_EQ(info.data_end, bytes.size() - 769);
  } else {
    const lostool::TextImageInfo info = lostool::ReadTextImageInfo(bytes);
    EXPECT_EQ(info.data_needed, info.data_present);
    EXPECT_TRUE(lostool::PictureWarnings(bytes).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WriterRoundTripTest,
    ::testing::Values(WriterCase{"Pcx", lostool::Format::kPcx, false, 320, 200, 70},
                      WriterCase{"PcxNarrow", lostool::Format::kPcx, false, 6, 40, 63},
                      WriterCase{"Raw", lostool::Format::kText, false, 320, 200, 5},
                      WriterCase{"PackedFirstRunOne", lostool::Format::kText, true, 320, 200, 1},
                      WriterCase{"PackedFirstRun254", lostool::Format::kText, true, 320, 200, 254},
                      WriterCase{"PackedFirstRun255", lostool::Format::kText, true, 320, 200, 255},
                      WriterCase{"PackedFirstRun256", lostool::Format::kText, true, 320, 200, 256},
                      WriterCase{"PackedFirstRun257", lostool::Format::kText, true, 320, 200, 257},
                      WriterCase{"PackedNarrow", lostool::Format::kText, true, 7, 90, 300}),
    [](const auto& info) { return std::string(info.param.name); });

// What work beside a show could disturb of it: the show's machine (clock, video memory,
// registers, latches, DAC, folder, host), its screen and its globals.
struct ShowState {
  uint64_t now = 0;
  std::vector<uint8_t> memory;
  std::array<uint8_t, 8> sequencer{};
  std::array<uint8_t, 32> crtc{};
  std::array<uint8_t, 16> graphics{};
  std::array<uint8_t, 32> attributes{};
  std::array<uint32_t, 256> dac{};
  std::array<uint8_t, 4> latches{};
  std::array<uint16_t, 5> screen{};
  std::string directory;
  const platform::Host* host = nullptr;
  int16_t counter = 0;
  uint16_t loop_index = 0;
  std::string message;
  uint8_t key = 0;
};

ShowState StateOfTheShow() {
  const auto& pc = platform::pc;
  const auto& vga = pc.vga;
  const screen::VirtualScreen& s = screen::Screen;
  ShowState state;
  state.now = pc.Now();
  state.memory.assign(vga.Memory().begin(), vga.Memory().end());
  state.sequencer = vga.seq.reg;
  state.crtc = vga.crtc.reg;
  state.graphics = vga.gc.reg;
  state.attributes = vga.attr.reg;
  state.dac = vga.dac.xrgb;
  for (unsigned plane = 0; plane < 4; ++plane) state.latches[plane] = vga.Latch(plane);
  state.screen = {s.ViewX, s.ViewY, s.VirtualWidth, s.VirtualHeight, s.Panning};
  state.directory = platform::pc.files().Directory();
  state.host = pc.host();
  state.counter = show::Counter;
  state.loop_index = show::LoopIndex;
  state.message = show::Message;
  state.key = show::Key;
  return state;
}

void ExpectSameState(const ShowState& before, const ShowState& after, const std::string& job) {
  EXPECT_EQ(after.now, before.now) << job << ": the clock";
  EXPECT_TRUE(after.memory == before.memory) << job << ": the video memory";
  EXPECT_EQ(after.sequencer, before.sequencer) << job;
  EXPECT_EQ(after.crtc, before.crtc) << job;
  EXPECT_EQ(after.graphics, before.graphics) << job;
  EXPECT_EQ(after.attributes, before.attributes) << job;
  EXPECT_TRUE(after.dac == before.dac) << job << ": the DAC";
  EXPECT_EQ(after.latches, before.latches) << job;
  EXPECT_EQ(after.screen, before.screen) << job << ": the screen's fields";
  EXPECT_EQ(after.directory, before.directory) << job;
  EXPECT_EQ(after.host, before.host) << job << ": the host attached";
  EXPECT_EQ(after.counter, before.counter) << job;
  EXPECT_EQ(after.loop_index, before.loop_index) << job;
  EXPECT_EQ(after.message, before.message) << job;
  EXPECT_EQ(after.key, before.key) << job;
}

// The show with Esc at the attract loop: every event and every frame's picture, digested.
// At frame `beside_at` of the attract loop, `beside` runs (between two frames, as the page
// runs its work while the show sleeps).
class ShowLog : public testing_support::RecordingHost {
 public:
  bool WantsFrames() const override { return true; }
  void OnFrame(uint64_t t_ns, const platform::FrameSource* frame) override {
    RecordingHost::OnFrame(t_ns, frame);
    digests.push_back(testing_support::FrameDigest(*frame));
    if (loop_frames_ >= 0 && ++loop_frames_ == beside_at && beside) beside();
  }
  void OnEvent(const platform::Event& e) override {
    RecordingHost::OnEvent(e);
    if (e.kind == platform::Event::Kind::kStage && e.a == show::kStepAttractLoop) loop_frames_ = 0;
  }
  std::string EventText() const {
    std::string text;
    for (const auto& e : events) {
      text += std::to_string(static_cast<int>(e.kind)) + " " + std::to_string(e.t_ns) + " " + std::to_string(e.a) +
              " " + std::to_string(e.b) + " " + e.text + "\n";
    }
    return text;
  }

  std::function<void()> beside;
  int beside_at = 40;
  std::vector<uint64_t> digests;

 private:
  int loop_frames_ = -1;
};

// Pictures rendered and a picture set checked on a machine of their own, in the middle of
// the attract loop of a show on the show's PC: each comes out as on the show's PC, the
// show's machine, screen and globals are as they were before it, and the show goes on frame
// for frame, event for event, as it does with nothing beside it.
TEST(RenderFileTest, OnAMachineOfItsOwnLeavesTheShowsPcAsItWas) {
  auto& pc = platform::pc;
  const std::string pictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
  if (!std::filesystem::exists(pictures + "/schutz.los")) GTEST_SKIP() << "no bundled pictures";
  const std::string dir = MakeTempDir("render-beside");
  const Picture pcx = Fixture(320, 200, 11);
  const Picture text = Fixture(320, 200, 12);
  WriteFileBytes(dir + "/pic.pcx", lostool::EncodePcx(pcx));
  WriteFileBytes(dir + "/pic.txt", lostool::EncodeTextImage(text, true));
  // A set of its own whose findings depend on every quadrant and the counter's text: the
  // second picture in the fourth's place, so that only the counter's pixels differ there.
  for (const char* f : {"schutz.los", "wirkungs.los", "sinn.los"}) {
    std::filesystem::copy_file(pictures + "/" + f, dir + "/" + f);
  }
  std::filesystem::copy_file(pictures + "/wirkungs.los", dir + "/nutz.los");
  const lostool::CheckReport on_the_pc = lostool::CheckPictureSet(pc, dir);
  ASSERT_FALSE(on_the_pc.Works());
  ASSERT_GT(on_the_pc.blend_count, 0);

  auto run = [&](ShowLog* log) {
    testing_support::ResetMachine(log, /*init=*/false, "486", pictures);
    log->KeyAtStep(show::kStepAttractLoop, 0x1B, 0x01);
    EXPECT_EQ(show::RunProgram(), 0);
    pc.Attach(nullptr);
  };
  ShowLog alone;
  run(&alone);

  const auto other = std::make_unique<platform::Machine>();
  ShowLog with_work;
  int jobs = 0;
  with_work.beside = [&] {
    auto beside = [&](const std::string& job, const std::function<void()>& work) {
      const ShowState before = StateOfTheShow();
      work();
      ExpectSameState(before, StateOfTheShow(), job);
      ++jobs;
    };
    lostool::RenderRequest request;
    request.x = 40;
    request.y = 30;
    request.path = dir + "/pic.pcx";
    beside("PCX render", [&] { ExpectRendered(lostool::RenderFile(*other, request), pcx, 40, 30); });
    request.path = dir + "/pic.txt";
    beside("text render", [&] { ExpectRendered(lostool::RenderFile(*other, request), text, 40, 30); });
    beside("check", [&] {
      const lostool::CheckReport report = lostool::CheckPictureSet(*other, dir);
      EXPECT_EQ(report.blend_count, on_the_pc.blend_count);
      ASSERT_EQ(report.findings.size(), on_the_pc.findings.size());
      for (size_t i = 0; i < report.findings.size(); ++i) {
        EXPECT_EQ(report.findings[i].text, on_the_pc.findings[i].text);
      }
    });
  };
  run(&with_work);
  EXPECT_EQ(jobs, 3);
  EXPECT_EQ(with_work.EventText(), alone.EventText());
  EXPECT_TRUE(with_work.digests == alone.digests) << "the show's frames";
  std::vector<uint64_t> tones_alone, tones_with_work;
  for (const auto& [t, state] : alone.speaker) tones_alone.push_back(t);
  for (const auto& [t, state] : with_work.speaker) tones_with_work.push_back(t);
  EXPECT_EQ(tones_with_work, tones_alone);
}

// The bytes themselves, for a picture small enough to write out by hand.
TEST(WriterBytesTest, SmallPicturesGiveExactlyTheseBytes) {
  Picture p;
  p.width = 3;
  p.height = 2;
  p.pixels = {200, 7, 7, 7, 9, 9};
  for (int c = 0; c < 768; ++c) p.palette[c] = static_cast<uint8_t>(c % 64);
  std::string palette_planes;
  for (int plane = 0; plane < 3; ++plane) {
    for (int i = 0; i < 256; ++i) palette_planes.push_back(static_cast<char>((i * 3 + plane) % 64));
  }
  // Runs continue across rows: 200 once (first pair: count 2), 7 three times (later pair:
  // count 5), 9 twice (count 4).
  EXPECT_EQ(lostool::EncodeTextImage(p, true),
            "2\r\n1\r\nP\r\n" + palette_planes + std::string("\xC8\x02\x07\x05\x09\x04", 6));
  EXPECT_EQ(lostool::EncodeTextImage(p, false),
            "2\r\n1\r\nR\r\n" + palette_planes + std::string("\xC8\x07\x07\x07\x09\x09", 6));

  const std::string pcx = lostool::EncodePcx(p);
  ASSERT_EQ(pcx.size(), 128u + 9 + 769);
  EXPECT_EQ(pcx.substr(0, 4), std::string("\x0A\x05\x01\x08", 4));
  EXPECT_EQ(pcx.substr(8, 4), std::string("\x02\x00\x01\x00", 4));  // window right 2, bottom 1
  EXPECT_EQ(pcx.substr(65, 3), std::string("\x01\x04\x00", 3));      // one plane, 4 bytes a line
  // Each row's runs end at its end; 200 needs a marker; the padding byte is a code of its own.
  EXPECT_EQ(pcx.substr(128, 9), std::string("\xC1\xC8\xC2\x07\x00\x07\xC2\x09\x00", 9));
  EXPECT_EQ(pcx[137], '\x0C');
  EXPECT_EQ(static_cast<uint8_t>(pcx[138 + 63]), 255);  // 63 << 2 | 63 >> 4
  EXPECT_EQ(static_cast<uint8_t>(pcx[138 + 1]), 4);     // 1 << 2
}

// An odd width gets one padding byte per stored line, which the show draws as the first
// pixel of the next row: every row lands one pixel further right, its end carried below.
TEST(PcxWriterTest, OddWidthPaddingShiftsEachRowAsTheShowReadsIt) {
  Picture p = Fixture(9, 6, 3);
  for (auto& v : p.pixels) v = static_cast<uint8_t>(1 + v % 100);  // no pixel of colour 0
  const std::string bytes = lostool::EncodePcx(p);
  const lostool::PcxInfo info = lostool::ReadPcxInfo(bytes);
  EXPECT_EQ(info.bytes_per_line, 10);
  std::vector<uint8_t> stream;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) stream.push_back(p.At(x, y));
    stream.push_back(0);
  }
  const lostool::RenderResult r = RenderBytes(bytes);
  ASSERT_EQ(r.status, 0);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      ASSERT_EQ(r.screen.pixels[y * 640 + x], stream[y * p.width + x]) << x << "," << y;
    }
    if (y > 0) {
      EXPECT_EQ(r.screen.pixels[y * 640 + y - 1], 0) << "padding of line " << y - 1;
    }
  }
  EXPECT_EQ(r.screen.pixels[0 * 640 + 9], 0);  // nothing beyond the width
  bool warned = false;
  for (const std::string& w : lostool::PictureWarnings(bytes)) warned |= w.find("padding") != std::string::npos;
  EXPECT_TRUE(warned);
}

// A 3-pixel-wide RGB test card: each image format that encode reads gives the same colours.
TEST(ImageInputTest, ReadsEachCommonFormat) {
  if (!HaveCommand("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string dir = MakeTempDir("formats");
  host::IndexedImage card;
  card.width = 6;
  card.height = 4;
  card.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808040};
  for (int i = 0; i < 24; ++i) card.pixels.push_back(static_cast<uint8_t>((i % 6 + i / 6) % 6));
  ASSERT_EQ(host::WritePng(dir + "/card.png", card), "");
  struct Form {
    const char* spec;
    int tolerance;
  };
  for (const Form f : {Form{"card.png", 0}, Form{"gif:card.gif", 0}, Form{"bmp3:card.bmp", 0},
                       Form{"-type TrueColor bmp3:card24.bmp", 0}, Form{"bmp2:card-os2.bmp", 0},
                       Form{"-type TrueColor bmp2:card-os2-24.bmp", 0}, Form{"ppm:card.ppm", 0},
                       Form{"-quality 100 -sampling-factor 1x1 jpg:card.jpg", 40}}) {
    const std::string spec = f.spec;
    const std::string out = spec.substr(spec.rfind(':') + 1);
    if (spec != "card.png") {
      ASSERT_EQ(std::system(("cd " + dir + " && convert card.png " + spec + " 2>/dev/null").c_str()), 0) << spec;
    }
    lostool::RgbImage image;
    ASSERT_EQ(lostool::ReadImage(dir + "/" + out, &image), "") << spec;
    ASSERT_EQ(image.width, 6) << spec;
    ASSERT_EQ(image.height, 4) << spec;
    for (int i = 0; i < 24; ++i) {
      const uint32_t want = card.palette[card.pixels[i]];
      for (int c = 0; c < 3; ++c) {
        const int expected = static_cast<int>(want >> (16 - 8 * c) & 0xFF);
        EXPECT_NEAR(image.rgb[i * 3 + c], expected, f.tolerance) << spec << " pixel " << i << " channel " << c;
      }
    }
  }
  WriteFileBytes(dir + "/text.txt", "hello");
  lostool::RgbImage image;
  EXPECT_NE(lostool::ReadImage(dir + "/text.txt", &image), "");
}

// Every decoder fails with one message, never a crash, on every cut of a valid file, and on
// a GIF whose frame claims 65535 x 65535 pixels on a 1 x 1 screen.
TEST(ImageInputTest, TruncatedAndOversizedImagesFailWithAMessage) {
  if (!HaveCommand("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string dir = MakeTempDir("truncated");
  ASSERT_EQ(std::system(("cd " + dir + " && convert -size 9x7 plasma:fractal -seed 3 card.png && "
                         "convert card.png card.jpg && convert card.png card.gif && "
                         "convert card.png bmp3:card.bmp && convert card.png -depth 8 card.ppm")
                            .c_str()),
            0);
  for (const char* name : {"card.png", "card.jpg", "card.gif", "card.bmp", "card.ppm"}) {
    std::string whole;
    ASSERT_TRUE(lostool::ReadWholeFile(dir + "/" + name, &whole)) << name;
    lostool::RgbImage image;
    ASSERT_EQ(lostool::DecodeImage(name, whole, &image), "") << name;
    for (size_t n = 0; n < std::min<size_t>(whole.size(), 400); ++n) {
      const std::string reason = lostool::DecodeImage(name, whole.substr(0, n), &image);
      ASSERT_EQ(reason.rfind(std::string(name) + ": ", 0), 0u) << name << " cut to " << n << ": " << reason;
      ASSERT_EQ(reason.find('\n'), std::string::npos) << reason;
    }
  }
  // Header, a 1 x 1 screen with a two-colour table, a frame of 65535 x 65535, then nothing.
  const std::string huge_frame("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                               "\x2c\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02",
                               31);
  for (const std::string& gif : {huge_frame, huge_frame.substr(0, 20)}) {
    lostool::RgbImage image;
    EXPECT_NE(lostool::DecodeImage("g.gif", gif, &image), "");
  }
}

// Clang says so only through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUADSHOW_TEST_HAS_ASAN 1
#endif
#endif
#ifndef QUADSHOW_TEST_HAS_ASAN
#define QUADSHOW_TEST_HAS_ASAN 0
#endif

// A PNG that claims 16384 x 16384 pixels (a gigabyte to decode into) in a few bytes.
[[maybe_unused]] std::string HugePng() {
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(data.size() >> shift & 0xFF);
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    out += body;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift & 0xFF);
    return out;
  };
  const std::string header("\x00\x00\x40\x00\x00\x00\x40\x00\x08\x02\x00\x00\x00", 13);
  std::string zeros(1000, '\0'), packed(compressBound(1000), '\0');
  uLongf packed_size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(zeros.data()), 1000);
  packed.resize(packed_size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

// Short of memory, every command ends with one line saying so and status 1, never an abort.
TEST(LostoolMemoryTest, EveryCommandSaysNotEnoughMemory) {
#if defined(_WIN32)
  GTEST_SKIP() << "no ulimit";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || QUADSHOW_TEST_HAS_ASAN
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#else
  const std::string dir = MakeTempDir("short-of-memory");
  WriteFileBytes(dir + "/big.png", HugePng());
  // A picture file of 60 MiB (a hole, taking no disk), more than the limit leaves to read it into.
  WriteFileBytes(dir + "/huge.los", "");
  std::filesystem::resize_file(dir + "/huge.los", 60u << 20);
  std::filesystem::create_directories(dir + "/set");
  for (const char* f : {"schutz.los", "wirkungs.los", "nutz.los"}) std::filesystem::copy_file(Bundled(f), dir + "/set/" + f);
  std::filesystem::copy_file(dir + "/huge.los", dir + "/set/sinn.los");
  const std::string lostool = std::string(QUADSHOW_BINARY_DIR) + "/" + kLostool;
  struct Case {
    int limit_kib;
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{1000000, {"encode", "big.png", "-o", "out.los", "--format", "pcx"}},
                        Case{1000000, {"make-set", "big.png", "-o", "-"}},
                        Case{1000000, {"make-set", "big.png", "-o", "made"}},
                        Case{40000, {"info", "huge.los"}},
                        Case{40000, {"check", "set"}}}) {
    std::vector<std::string> args = {"-c", "ulimit -v " + std::to_string(c.limit_kib) + " && exec \"$0\" \"$@\"", lostool};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunProgram("/bin/sh", args, dir);
    const std::string said = c.args[0] == "check" ? r.out : r.err;
    EXPECT_EQ(r.status, 1) << c.args[0] << ": " << r.err;
    EXPECT_NE(said.find("not enough memory"), std::string::npos) << c.args[0] << ": " << said;
    if (c.args[0] != "check") {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
#endif
}

// A 640 x 200 image, red on its left half and blue on its right, into a 320 x 200 quadrant.
TEST(ResizeTest, FitFillAndStretchPlaceTheImageAsNamed) {
  lostool::RgbImage wide;
  wide.width = 640;
  wide.height = 200;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      wide.rgb.insert(wide.rgb.end(), {uint8_t(x < 320 ? 255 : 0), 0, uint8_t(x < 320 ? 0 : 255)});
    }
  }
  auto at = [](const lostool::RgbImage& im, int x, int y) {
    const uint8_t* p = &im.rgb[(y * im.width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  // On square pixels (--pixel-aspect square).
  const auto stretch = lostool::Resize(wide, 320, 200, lostool::ResizeMode::kStretch, 1.0);
  EXPECT_EQ(at(stretch, 0, 0), 0xFF0000u);
  EXPECT_EQ(at(stretch, 158, 199), 0xFF0000u);
  EXPECT_EQ(at(stretch, 161, 0), 0x0000FFu);
  // Fit keeps the aspect: the image becomes 320 x 100 between black bars.
  const auto fit = lostool::Resize(wide, 320, 200, lostool::ResizeMode::kFit, 1.0);
  EXPECT_EQ(at(fit, 100, 49), 0u);
  EXPECT_EQ(at(fit, 100, 50), 0xFF0000u);
  EXPECT_EQ(at(fit, 200, 149), 0x0000FFu);
  EXPECT_EQ(at(fit, 200, 150), 0u);
  // Fill covers the quadrant and cuts the overhang: the middle 320 columns, unscaled.
  const auto fill = lostool::Resize(wide, 320, 200, lostool::ResizeMode::kFill, 1.0);
  EXPECT_EQ(at(fill, 0, 0), 0xFF0000u);
  EXPECT_EQ(at(fill, 159, 100), 0xFF0000u);
  EXPECT_EQ(at(fill, 160, 100), 0x0000FFu);
  EXPECT_EQ(at(fill, 319, 199), 0x0000FFu);
}

// A 640 x 480 photo of a circle, encoded as the show will display it: the 4:3 image fills the
// quadrant, and its circle, measured on the encoded pixels, is 6/5 as wide in pixels as it is
// tall in rows, which the display's pixels, 6/5 as tall as wide, show round.
TEST(ResizeTest, FourToThreeImageFillsTheQuadrantAndItsCircleStaysRound) {
  const std::string dir = MakeTempDir("circle");
  host::IndexedImage photo;
  photo.width = 640;
  photo.height = 480;
  photo.palette = {0x2040C0, 0xF0F0F0};  // a blue ground, a white disc of radius 180
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const double dx = x + 0.5 - 320, dy = y + 0.5 - 240;
      photo.pixels.push_back(dx * dx + dy * dy < 180.0 * 180.0 ? 1 : 0);
    }
  }
  ASSERT_EQ(host::WritePng(dir + "/photo.png", photo), "");
  struct Case {
    std::vector<std::string> options;
    double width_per_row;  // the disc's width in pixels over its height in rows
  };
  for (const Case& c : {Case{{}, 1.2}, Case{{"--pixel-aspect", "square"}, 1.0}}) {
    std::vector<std::string> args = {"encode", dir + "/photo.png", "-o", dir + "/photo.los", "--format", "pcx"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunProgram(kLostool, args).status, 0);
    ASSERT_EQ(RunProgram(kLostool, {"render", dir + "/photo.los", "-o", dir + "/photo-screen.png"}).status, 0);
    host::IndexedImage screen;
    ASSERT_EQ(host::ReadIndexedPng(dir + "/photo-screen.png", &screen), "");
    auto bright = [&screen](int x, int y) {
      return (screen.palette[screen.pixels[static_cast<size_t>(y) * screen.width + x]] & 0xFF) > 0xE0;
    };
    auto blue = [&screen](int x, int y) {
      const uint32_t c = screen.palette[screen.pixels[static_cast<size_t>(y) * screen.width + x]];
      return (c & 0xFF) > 0x80 && (c >> 16) < 0x60;
    };
    int left = 320, right = -1, top = 200, bottom = -1, black_rows = 0;
    for (int y = 0; y < 200; ++y) {
      black_rows += !blue(0, y) && !blue(160, y) && !bright(160, y);
      for (int x = 0; x < 320; ++x) {
        if (!bright(x, y)) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    const double width = right - left + 1, height = bottom - top + 1;
    if (c.options.empty()) {
      // The corners are the photo's, not bars: the quadrant is filled.
      EXPECT_TRUE(blue(0, 0) && blue(319, 0) && blue(0, 199) && blue(319, 199));
      EXPECT_EQ(black_rows, 0);
      EXPECT_NEAR(height, 150, 2);  // 360 of 480 rows onto 200
    } else {
      // The old fit: 267 x 200 between black bars at the sides.
      EXPECT_FALSE(blue(0, 100));
      EXPECT_FALSE(blue(319, 100));
      EXPECT_TRUE(blue(30, 100));
    }
    EXPECT_NEAR(width / height, c.width_per_row, 0.02) << width << " x " << height;
  }
}

TEST(RemapTest, ColoursOfThePaletteMapToThemselvesAndDitherMixesTheRest) {
  lostool::Palette6 palette{};
  for (int i = 0; i < 256; ++i) {
    palette[i * 3] = static_cast<uint8_t>(i % 64);
    palette[i * 3 + 1] = static_cast<uint8_t>((i / 64) * 21);
    palette[i * 3 + 2] = 63 - static_cast<uint8_t>(i % 64);
  }
  lostool::RgbImage image;
  image.width = 256;
  image.height = 2;
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 256; ++i) {
      const uint32_t c = row == 0 ? lostool::PaletteXrgb(palette, i) : 0x808080;
      image.rgb.insert(image.rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  }
  const Picture plain = lostool::Remap(image, palette, false);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(plain.At(i, 0), i);
  std::set<int> grey_plain, grey_dithered;
  const Picture dithered = lostool::Remap(image, palette, true);
  for (int i = 0; i < 256; ++i) {
    grey_plain.insert(plain.At(i, 1));
    grey_dithered.insert(dithered.At(i, 1));
  }
  EXPECT_EQ(grey_plain.size(), 1u);  // one nearest colour for one grey
  EXPECT_GT(grey_dithered.size(), 1u);
  EXPECT_EQ(plain.palette, palette);
}

struct EncodeCase {
  const char* name;
  std::vector<std::string> options;
};

class EncodeRoundTripTest : public ::testing::TestWithParam<EncodeCase> {};

// encode, then render: the show draws exactly the pixels and palette that encode chose.
TEST_P(EncodeRoundTripTest, RenderGivesBackWhatEncodeChose) {
  const EncodeCase& c = GetParam();
  const std::string dir = MakeTempDir("encode");
  host::IndexedImage source;
  source.width = 300;
  source.height = 170;
  for (int i = 0; i < 256; ++i) source.palette.push_back(uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 7 % 256));
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) source.pixels.push_back(static_cast<uint8_t>((x * x / 40 + y * 3) % 256));
  }
  ASSERT_EQ(host::WritePng(dir + "/in.png", source), "");
  std::vector<std::string> args = {"encode", dir + "/in.png", "-o", dir + "/out.los"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const auto encoded = RunProgram(kLostool, args);
  ASSERT_EQ(encoded.status, 0) << encoded.err;

  // What encode chose, made again from the same input with the same steps.
  lostool::RgbImage image;
  ASSERT_EQ(lostool::ReadImage(dir + "/in.png", &image), "");
  const auto has = [&c](const std::string& o) { return std::find(c.options.begin(), c.options.end(), o) != c.options.end(); };
  const auto mode = has("fill") ? lostool::ResizeMode::kFill : has("stretch") ? lostool::ResizeMode::kStretch : lostool::ResizeMode::kFit;
  const auto sized = lostool::Resize(image, 320, 200, mode);
  Picture chosen;
  if (has("--palette-from")) {
    lostool::RenderRequest request;
    request.path = Bundled("wirkungs.los");
    chosen = lostool::Remap(sized, lostool::RenderFile(platform::pc, request).dac, has("--dither"));
  } else {
    ASSERT_EQ(lostool::Quantise(sized, has("--dither"), &chosen), "");
  }
  std::string bytes;
  ASSERT_TRUE(lostool::ReadWholeFile(dir + "/out.los", &bytes));
  EXPECT_EQ(lostool::DetectFormat(bytes), has("pcx") ? lostool::Format::kPcx : lostool::Format::kText);

  const auto rendered = RunProgram(kLostool, {"render", dir + "/out.los", "--at", "320,200", "-o", dir + "/out.png"});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  host::IndexedImage screen;
  ASSERT_EQ(host::ReadIndexedPng(dir + "/out.png", &screen), "");
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 409);
  lostool::RenderResult r;
  r.screen = screen;
  r.dac = chosen.palette;
  ExpectRendered(r, chosen, 320, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Options, EncodeRoundTripTest,
    ::testing::Values(EncodeCase{"Pcx", {"--format", "pcx"}},
                      EncodeCase{"PcxDitherFill", {"--format", "pcx", "--dither", "--resize", "fill"}},
                      EncodeCase{"TextRawStretch", {"--format", "text", "--resize", "stretch"}},
                      EncodeCase{"TextPacked", {"--format", "text", "--packed"}},
                      EncodeCase{"PaletteFrom", {"--format", "pcx", "--palette-from", Bundled("wirkungs.los")}},
                      EncodeCase{"PaletteFromDither",
                                 {"--format", "text", "--packed", "--dither", "--palette-from", Bundled("wirkungs.los")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Real PCX files that no one here wrote, drawn by the show's loader, against Pillow's
// decoding of the same file: pixels, and the palette after the loader's shift and the DAC.
TEST(ForeignPcxTest, ImageMagickFilesDrawAsPillowDecodesThem) {
  if (!HaveCommand("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // Debian's python3-pil belongs to the system's Python, which a python3 first in PATH may not be.
  std::string python;
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    if (std::system((std::string(candidate) + " -c 'import PIL' 2>/dev/null").c_str()) == 0) {
      python = candidate;
      break;
    }
  }
  if (python.empty()) GTEST_SKIP() << "python3-pil is not installed";
  const std::string dir = MakeTempDir("foreign");
  for (const char* size : {"97x61", "320x200", "64x64", "33x17", "1x5"}) {
    const std::string pcx = dir + "/im" + size + ".pcx", raw = dir + "/im" + size + ".raw";
    ASSERT_EQ(std::system(("convert -seed 1 -size " + std::string(size) + " plasma:fractal -colors 200 pcx:" + pcx).c_str()), 0);
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nassert im.mode == 'P'\n"
        "pal = (im.getpalette() + [0] * 768)[:768]\n"
        "open(sys.argv[2], 'wb').write(bytes([im.width % 256, im.width // 256, im.height % 256, im.height // 256]) + bytes(pal) + im.tobytes())\n";
    WriteFileBytes(dir + "/decode.py", script);
    ASSERT_EQ(std::system((python + " " + dir + "/decode.py " + pcx + " " + raw).c_str()), 0) << size;
    std::string decoded;
    ASSERT_TRUE(lostool::ReadWholeFile(raw, &decoded));
    const auto byte = [&decoded](size_t i) { return static_cast<uint8_t>(decoded[i]); };
    const int w = byte(0) | byte(1) << 8, h = byte(2) | byte(3) << 8;
    ASSERT_EQ(decoded.size(), 4u + 768 + static_cast<size_t>(w) * h);

    const auto rendered = RunProgram(kLostool, {"render", pcx, "--at", "5,7", "-o", pcx + ".png"});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    host::IndexedImage screen;
    ASSERT_EQ(host::ReadIndexedPng(pcx + ".png", &screen), "");
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(screen.pixels[(7 + y) * 640 + 5 + x], byte(772 + y * w + x)) << size << " at " << x << "," << y;
      }
    }
    for (int i = 0; i < 256; ++i) {
      uint32_t want = 0;
      for (int c = 0; c < 3; ++c) want = want << 8 | lostool::Dac6To8(byte(4 + i * 3 + c) >> 2);
      ASSERT_EQ(screen.palette[i], want) << size << " colour " << i;
    }
  }
}

struct ErrorCase {
  const char* name;
  std::string bytes;
  int status;
  const char* line_start;
};

class RenderErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// A loader's run-time error stop becomes lostool's exit status, its line on standard error.
TEST_P(RenderErrorTest, EndsWithTheRuntimeErrorsCodeAndLine) {
  const ErrorCase& c = GetParam();
  const std::string dir = MakeTempDir("render-error");
  if (!c.bytes.empty()) WriteFileBytes(dir + "/pic.los", c.bytes);
  const auto r = RunProgram(kLostool, {"render", dir + "/pic.los", "-o", dir + "/out.png"});
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err.rfind(c.line_start, 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.out, "");
}

std::string ShortPcx() {
  std::string b(300, '\0');
  b[0] = 10;
  b[3] = 8;
  b[8] = 3;  // window 0,0 to 3,0
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, RenderErrorTest,
    ::testing::Values(ErrorCase{"Missing", "", 2, "Runtime error 002 at "},
                      ErrorCase{"PcxShorterThanItsPalette", ShortPcx(), 100, "Runtime error 100 at "},
                      ErrorCase{"MalformedWidth", "320abc\r\n199\r\nR\r\n", 106, "Runtime error 106 at "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LostoolOptionsTest, BadOptionsEndWithStatus64AndOneLine) {
  const std::string dir = MakeTempDir("options");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"paint", "x"},
      {"render", Bundled("nutz.los")},
      {"render", Bundled("nutz.los"), "--format", "gif", "-o", dir + "/a.png"},
      {"render", Bundled("nutz.los"), "--at", "3;4", "-o", dir + "/a.png"},
      {"render", Bundled("nutz.los"), "--at", "70000,0", "-o", dir + "/a.png"},
      {"encode", "in.png", "-o", dir + "/x", "--format", "pcx", "--packed"},
      {"encode", "in.png", "-o", dir + "/x", "--format", "text", "--resize", "zoom"},
      {"check", dir, "--loud"},
  };
  for (const auto& args : cases) {
    const auto r = RunProgram(kLostool, args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.status, 64) << joined;
    EXPECT_EQ(r.err.rfind("lostool: ", 0), 0u) << joined << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << joined << r.err;
  }
}

// What encode would get wrong is refused with one line, and nothing is written: its own
// image as the output, an image as the palette, a picture file as the image; standard
// output is "-" as for make-set.
TEST(EncodeTest, RefusesWhatWouldGoWrongAndWritesDashToStandardOutput) {
  const std::string dir = MakeTempDir("encode-odds");
  host::IndexedImage card;
  card.width = 8;
  card.height = 5;
  card.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  for (int i = 0; i < 40; ++i) card.pixels.push_back(static_cast<uint8_t>(i % 4));
  ASSERT_EQ(host::WritePng(dir + "/a.png", card), "");
  ASSERT_EQ(host::WritePng(dir + "/b.png", card), "");
  const std::string a = ReadFileText(dir + "/a.png");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
  };
  for (const Case& c : {
           Case{{"encode", "a.png", "-o", "a.png", "--format", "pcx"}, 64,
                "lostool: encode: -o a.png is the image being converted, which it would overwrite"},
           Case{{"encode", "a.png", "-o", "./a.png", "--format", "text"}, 64,
                "lostool: encode: -o ./a.png is the image being converted, which it would overwrite"},
           Case{{"encode", "a.png", "-o", "x.los", "--format", "pcx", "--palette-from", "b.png"}, 64,
                "lostool: --palette-from: b.png: an image, not a picture file of the show (make one first with "
                "lostool encode)"},
           Case{{"encode", "a.png", "-o", "x.los", "--format", "pcx", "--palette-from", "b.png.txt"}, 64,
                "lostool: --palette-from: b.png.txt: not a picture file of the show"},
           Case{{"encode", Bundled("nutz.los"), "-o", "x.los", "--format", "pcx"}, 1,
                "lostool: " + Bundled("nutz.los") + ": a picture file of the show already, not an image to convert"},
           Case{{"render", Bundled("nutz.los"), "-o", "-"}, 64,
                "lostool: render: -o -: a PNG is written to a file only; name one"},
       }) {
    WriteFileBytes(dir + "/b.png.txt", "hello, world, not a picture at all");
    const auto r = RunProgram(kLostool, c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.err, c.line + "\n");
    EXPECT_TRUE(ReadFileText(dir + "/a.png") == a) << c.line;
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.los")) << c.line;
    EXPECT_FALSE(std::filesystem::exists(dir + "/-")) << c.line;
  }
  const auto piped = RunProgram(kLostool, {"encode", "a.png", "-o", "-", "--format", "pcx"}, dir);
  ASSERT_EQ(piped.status, 0) << piped.err;
  ASSERT_EQ(RunProgram(kLostool, {"encode", "a.png", "-o", "a.pcx", "--format", "pcx"}, dir).status, 0);
  EXPECT_TRUE(piped.out == ReadFileText(dir + "/a.pcx"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/-"));
}

// --at moves the picture; --no-palette leaves the DAC as the screen's set-up left it.
TEST(RenderOptionsTest, AtPlacesThePictureAndNoPaletteKeepsTheDac) {
  const std::string dir = MakeTempDir("render-options");
  const auto with = RunProgram(kLostool, {"render", Bundled("sinn.los"), "-o", dir + "/with.png"});
  const auto without = RunProgram(kLostool, {"render", Bundled("sinn.los"), "--at", "320,0", "--no-palette",
                                             "--format", "text", "-o", dir + "/without.png"});
  const auto nothing = RunProgram(kLostool, {"render", Bundled("sinn.los"), "--format", "pcx", "-o", dir + "/none.png"});
  ASSERT_EQ(with.status, 0) << with.err;
  ASSERT_EQ(without.status, 0) << without.err;
  ASSERT_EQ(nothing.status, 0) << nothing.err;
  host::IndexedImage a, b, none;
  ASSERT_EQ(host::ReadIndexedPng(dir + "/with.png", &a), "");
  ASSERT_EQ(host::ReadIndexedPng(dir + "/without.png", &b), "");
  ASSERT_EQ(host::ReadIndexedPng(dir + "/none.png", &none), "");
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(a.pixels[y * 640 + x], b.pixels[y * 640 + 320 + x]) << x << "," << y;
  }
  EXPECT_EQ(b.pixels[100 * 640 + 100], 0);
  EXPECT_NE(a.palette, b.palette);
  // Read as PCX, a text-header file fails the header test: nothing drawn, the DAC untouched.
  EXPECT_EQ(none.palette, b.palette);
  EXPECT_EQ(std::count(none.pixels.begin(), none.pixels.end(), 0), 640 * 409);
}

TEST(InfoTest, DescribesHeadersAndWarnsOfWhatTheShowMisreads) {
  struct Case {
    std::string bytes;
    std::vector<std::string> wanted;
  };
  Picture quadrant = Fixture(320, 200, 1);
  Picture wide = Fixture(321, 201, 2);
  std::string lf_only = lostool::EncodeTextImage(quadrant, false);
  for (size_t at; (at = lf_only.find("\r\n")) != std::string::npos && at < 12;) lf_only.erase(at, 1);
  std::string bad_marker = lostool::EncodePcx(quadrant);
  bad_marker[bad_marker.size() - 769] = 11;
  std::string three_planes = lostool::EncodePcx(quadrant), four_bits = three_planes;
  three_planes[65] = 3;
  four_bits[3] = 4;
  const std::vector<Case> cases = {
      {lostool::EncodePcx(quadrant), {"PCX", "window 0,0 to 319,199: 320 x 200 pixels", "marker 12"}},
      {lostool::EncodeTextImage(quadrant, true), {"text-header", "width line 319, height line 199", "\"P\" (packed"}},
      {lostool::EncodeTextImage(wide, false), {"320 and 200, not 319 and 199"}},
      {lf_only, {"line feeds alone"}},
      {bad_marker, {"not the palette marker 12"}},
      {three_planes, {"3 plane(s)", "each stored line becomes 3 rows"}},
      {four_bits, {"4 bits per pixel, not 8: the header test fails"}},
      {std::string(100, '\x0A'), {"less than the 128-byte header"}},
      {ShortPcx(), {"less than the 769 of a palette block", "error 100"}},
      {lostool::EncodeTextImage(quadrant, false).substr(0, 5000), {"ends 59781 byte(s) early"}},
      {"$13F\r\n-1\r\nP\r\n", {"width line 319, height line -1", "inside the palette"}},
      {"12x\r\n", {"\"12x\" is malformed", "106"}},
  };
  const std::string dir = MakeTempDir("info");
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string path = dir + "/f" + std::to_string(i);
    WriteFileBytes(path, cases[i].bytes);
    const auto r = RunProgram(kLostool, {"info", path});
    EXPECT_EQ(r.status, 0) << i;
    for (const std::string& w : cases[i].wanted) EXPECT_NE(r.out.find(w), std::string::npos) << i << ": " << w << "\n" << r.out;
  }
}

TEST(BlendFinishCountTest, CountsAsTheColumnBlendsTwoSweeps) {
  struct Case {
    const char* name;
    int offset;  // target = current + offset
    int32_t count;
  };
  // Two or more apart: all counted in the second sweep. One above: the first sweep reaches
  // the targets, counting only the odd columns. One below: the first sweep writes the pixel
  // back unchanged, the second sets and counts it. Equal: nothing.
  for (const Case c : {Case{"apart", 5, 64000}, Case{"one above", 1, 32000}, Case{"one below", -1, 64000},
                       Case{"equal", 0, 0}}) {
    std::vector<uint8_t> current(64000), target(64000);
    for (size_t i = 0; i < current.size(); ++i) {
      current[i] = static_cast<uint8_t>(10 + i % 200);
      target[i] = static_cast<uint8_t>(current[i] + c.offset);
    }
    EXPECT_EQ(lostool::BlendFinishCount(current.data(), target.data()), c.count) << c.name;
  }
}

class CheckTest : public ::testing::Test {
 protected:
  // A copy of the bundled set to break.
  std::string CopyOfBundled() {
    const std::string dir = MakeTempDir("check");
    for (const char* f : {"schutz.los", "wirkungs.los", "sinn.los", "nutz.los"}) {
      std::filesystem::copy_file(Bundled(f), dir + "/" + f);
    }
    return dir;
  }
  static bool Reports(const lostool::CheckReport& r, const std::string& text, bool problem = true) {
    for (const auto& f : r.findings) {
      if (f.problem == problem && f.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(CheckTest, BundledSetWorks) {
  const auto r = RunProgram(kLostool, {"check", std::string(QUADSHOW_SOURCE_DIR) + "/pictures"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("a working picture set"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("problem"), std::string::npos) << r.out;
}

// Each way a set fails is one problem in plain words, naming the picture at fault, with a
// command that mends it: the command run with a real image for IMAGE leaves a working set,
// the finding gone (as are the notes that name a command).
TEST_F(CheckTest, ReportsEachWayASetFailsWithACommandThatMendsIt) {
  const std::string images = MakeTempDir("check-images");
  WriteCardPng(images + "/good.png", 7);
  WriteCardPng(images + "/mend.png", 101);  // the image each mend is given for IMAGE
  host::IndexedImage grey;
  grey.width = 64;
  grey.height = 40;
  grey.palette = {0x808080};
  grey.pixels.assign(64 * 40, 0);
  ASSERT_EQ(host::WritePng(images + "/grey.png", grey), "");
  const std::string lostool = std::string(QUADSHOW_BINARY_DIR) + "/" + kLostool;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> breakage;
    std::string problem;
  };
  auto make_set = [lostool](const std::string& d, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"make-set"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"-o", d});
    RunProgram(lostool, all);
  };
  const std::string grey_png = images + "/grey.png", good_png = images + "/good.png";
  const std::vector<Case> cases = {
      {"missing file", [](const std::string& d) { std::filesystem::remove(d + "/sinn.los"); },
       "sinn.los is missing: the show stops with \"Runtime error 002 at "},
      {"folder in its place",
       [](const std::string& d) {
         std::filesystem::remove(d + "/sinn.los");
         std::filesystem::create_directories(d + "/sinn.los");
       },
       "sinn.los is a folder, not a picture: the show stops with \"Runtime error 005 at "},
      {"320/200 header",
       [](const std::string& d) { WriteFileBytes(d + "/sinn.los", lostool::EncodeTextImage(Fixture(321, 201, 4), true)); },
       "sinn.los says 321 x 201 pixels in its header"},
      {"too large a PCX",
       [](const std::string& d) { WriteFileBytes(d + "/nutz.los", lostool::EncodePcx(Fixture(400, 300, 4))); },
       "nutz.los is 400 x 300 pixels, not 320 x 200"},
      {"PCX header test", [](const std::string& d) { WriteFileBytes(d + "/nutz.los", std::string(2000, '\x0A')); },
       "nutz.los is not a PCX picture of 256 colours that the show reads (10 bits per pixel, not 8)"},
      {"PCX in a text place",
       [](const std::string& d) {
         std::filesystem::copy_file(d + "/nutz.los", d + "/sinn.los", std::filesystem::copy_options::overwrite_existing);
       },
       "sinn.los is a PCX picture where the show reads a text-header one"},
      {"identical PCX pictures",
       [](const std::string& d) {
         std::filesystem::copy_file(d + "/wirkungs.los", d + "/nutz.los", std::filesystem::copy_options::overwrite_existing);
       },
       "wirkungs.los and nutz.los are the same picture: the opening changes nothing you can see"},
      {"flat strip",
       [](const std::string& d) {
         Picture p = Fixture(320, 200, 5);
         for (int y = 94; y <= 160; ++y) {
           for (int x = 0; x < 120; ++x) p.At(x, y) = 9;
         }
         WriteFileBytes(d + "/sinn.los", lostool::EncodeTextImage(p, false));
       },
       "the attract loop's animation will show nothing: the part of sinn.los it animates"},
      {"black picture",
       [](const std::string& d) {
         Picture p = Fixture(320, 200, 5);
         std::fill(p.pixels.begin(), p.pixels.end(), 0);
         std::fill(p.palette.begin(), p.palette.end(), 0);
         WriteFileBytes(d + "/schutz.los", lostool::EncodeTextImage(p, true));
       },
       "schutz.los is one flat colour: the first picture the show opens with shows nothing"},
      {"flat second picture", [&](const std::string& d) { make_set(d, {"--wirkungs", grey_png}); },
       "wirkungs.los is one flat colour: the second picture shows nothing"},
      {"second picture almost flat",
       [&](const std::string& d) {
         host::IndexedImage two = grey;
         two.palette = {0x808080, 0x707070};
         for (int i = 0; i < 64 * 40; i += 3) two.pixels[i] = 1;
         ASSERT_EQ(host::WritePng(d + "/two.png", two), "");
         make_set(d, {"--wirkungs", d + "/two.png", "--sinn", good_png, "--nutz", good_png});
       },
       "that opening never ends by itself but waits for a key: wirkungs.los is almost one flat colour"},
      {"all four alike",
       [&](const std::string& d) {
         make_set(d, {"--schutz", good_png, "--wirkungs", good_png, "--sinn", good_png, "--nutz", good_png});
       },
       "all four pictures look the same"},
      // Notes that a command mends, as --verbose shows them.
      {"palette of its own",
       [](const std::string& d) {
         std::string nutz;
         ASSERT_TRUE(lostool::ReadWholeFile(d + "/nutz.los", &nutz));
         for (size_t i = nutz.size() - 768; i < nutz.size(); ++i) nutz[i] = static_cast<char>(255 - nutz[i]);
         WriteFileBytes(d + "/nutz.los", nutz);
       },
       "note: nutz.los is shown in the colours of wirkungs.los"},
      {"no palette",
       [](const std::string& d) {
         std::string wirkungs;
         ASSERT_TRUE(lostool::ReadWholeFile(d + "/wirkungs.los", &wirkungs));
         wirkungs[wirkungs.size() - 769] = 0;
         WriteFileBytes(d + "/wirkungs.los", wirkungs);
       },
       "note: wirkungs.los carries no palette"},
  };
  for (const Case& c : cases) {
    const std::string dir = CopyOfBundled();
    c.breakage(dir);
    const bool note = c.problem.rfind("note: ", 0) == 0;
    const auto before = RunProgram(kLostool, {"check", dir, "--verbose"});
    EXPECT_EQ(before.status, note ? 0 : 1) << c.name << "\n" << before.out << before.err;
    const size_t found = before.out.find(c.problem);
    ASSERT_NE(found, std::string::npos) << c.name << "\n" << before.out;
    const size_t at = before.out.rfind('\n', found) + 1;
    const std::string line = before.out.substr(at, before.out.find('\n', at) - at);
    EXPECT_EQ(line.rfind(note ? "note: " : "problem: ", 0), 0u) << line;
    const size_t mend_at = line.find("; to mend: ");
    ASSERT_NE(mend_at, std::string::npos) << line;
    std::string mend = line.substr(mend_at + 11);
    const size_t image = mend.find("IMAGE");
    ASSERT_NE(image, std::string::npos) << mend;
    mend.replace(image, 5, images + "/mend.png");
    const auto mended = RunProgram("/bin/sh", {"-c", "PATH=" + std::string(QUADSHOW_BINARY_DIR) + "/tools/lostool:$PATH && " + mend});
    EXPECT_EQ(mended.status, 0) << c.name << ": " << mend << "\n" << mended.out << mended.err;
    const auto after = RunProgram(kLostool, {"check", dir, "--verbose"});
    EXPECT_EQ(after.status, 0) << c.name << ": " << mend << "\n" << after.out;
    EXPECT_EQ(after.out.find(c.problem), std::string::npos) << c.name << ": " << mend << "\n" << after.out;
  }
}

// The finish count that check computes decides, as in the show: one pixel short of 62000
// and the column blend waits for a key (the run meets its time limit); at 62000 it ends.
TEST_F(CheckTest, BlendCountDecidesAsTheShowsColumnBlendDoes) {
  auto make_set = [this](int differing) {
    const std::string dir = CopyOfBundled();
    // Stripes of even colours 10 to 108: far from the counter's 120 and 220.
    Picture striped = Fixture(320, 200, 6);
    for (size_t i = 0; i < striped.pixels.size(); ++i) striped.pixels[i] = static_cast<uint8_t>(10 + 2 * (i / 7 % 50));
    WriteFileBytes(dir + "/wirkungs.los", lostool::EncodePcx(striped));
    // Away from the counter's place, so that its pixels count on their own.
    for (int i = 0, set = 0; set < differing; ++i) {
      const int x = i % 320, y = i / 320;
      if (x >= 170 && x <= 188 && y >= 165 && y <= 176) continue;
      striped.pixels[i] += 10;
      ++set;
    }
    WriteFileBytes(dir + "/nutz.los", lostool::EncodePcx(striped));
    return dir;
  };
  // Only the counter's first text differs when the pictures are the same.
  const int32_t counter_pixels = lostool::CheckPictureSet(platform::pc, make_set(0)).blend_count;
  ASSERT_GT(counter_pixels, 0);
  ASSERT_LT(counter_pixels, 1000);
  for (const int32_t wanted : {lostool::kBlendFinishCount - 1, lostool::kBlendFinishCount}) {
    const std::string dir = make_set(wanted - counter_pixels);
    const lostool::CheckReport report = lostool::CheckPictureSet(platform::pc, dir);
    ASSERT_EQ(report.blend_count, wanted);
    EXPECT_EQ(report.Works(), wanted >= lostool::kBlendFinishCount);
    const auto run = testing_support::RunQuadshow(
        {"--frontend", "headless", "--time", "12:00:00.00", "--dir", dir, "--open", "1", "--until", "20"});
    EXPECT_EQ(run.status, wanted >= lostool::kBlendFinishCount ? 0 : 255) << wanted;
  }
}

TEST_F(CheckTest, NotesWhatWorksButLooksWrong) {
  const std::string dir = CopyOfBundled();
  // nutz.los with a palette of its own, which the show never loads.
  std::string nutz;
  ASSERT_TRUE(lostool::ReadWholeFile(dir + "/nutz.los", &nutz));
  for (size_t i = nutz.size() - 768; i < nutz.size(); ++i) nutz[i] = static_cast<char>(255 - nutz[i]);
  WriteFileBytes(dir + "/nutz.los", nutz);
  const lostool::CheckReport report = lostool::CheckPictureSet(platform::pc, dir);
  EXPECT_TRUE(report.Works());
  EXPECT_TRUE(Reports(report, "nutz.los is shown in the colours of wirkungs.los", false));
  EXPECT_GE(report.blend_count, lostool::kBlendFinishCount);
}

// make-set writes what encode makes for each place into the folder, keeps the folder's
// other pictures, and reports the set as check does.
TEST(MakeSetTest, WritesEachPlaceAsEncodeMakesItAndKeepsTheRest) {
  const std::string dir = MakeTempDir("make-set");
  host::IndexedImage image;
  image.width = 200;
  image.height = 150;
  for (int i = 0; i < 256; ++i) image.palette.push_back(uint32_t(i) << 16 | uint32_t(i / 2) << 8 | uint32_t(255 - i));
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) image.pixels.push_back(static_cast<uint8_t>((x * 3 + y * y / 30) % 256));
  }
  ASSERT_EQ(host::WritePng(dir + "/Sinn.png", image), "");
  ASSERT_EQ(host::WritePng(dir + "/photo.png", image), "");
  const std::string set = dir + "/set";
  std::filesystem::create_directories(set);
  for (const char* f : {"schutz.los", "wirkungs.los", "sinn.los", "nutz.los"}) std::filesystem::copy_file(Bundled(f), set + "/" + f);
  const auto made = RunProgram(kLostool, {"make-set", dir + "/photo.png", dir + "/Sinn.png", "-o", set});
  EXPECT_EQ(made.status, 0) << made.out << made.err;
  EXPECT_NE(made.out.find(set + ": a working picture set"), std::string::npos) << made.out;
  struct Made {
    const char* file;
    std::vector<std::string> encode;  // empty: kept as it was
  };
  for (const Made& m : {Made{"schutz.los", {"--format", "text", "--packed"}}, Made{"wirkungs.los", {}},
                        Made{"sinn.los", {"--format", "text", "--palette-from", Bundled("wirkungs.los")}},
                        Made{"nutz.los", {}}}) {
    std::string want = ReadFileText(Bundled(m.file));
    if (!m.encode.empty()) {
      const std::string image_for = std::string(m.file) == "sinn.los" ? "/Sinn.png" : "/photo.png";
      std::vector<std::string> args = {"encode", dir + image_for, "-o", dir + "/want.los"};
      args.insert(args.end(), m.encode.begin(), m.encode.end());
      ASSERT_EQ(RunProgram(kLostool, args).status, 0);
      want = ReadFileText(dir + "/want.los");
    }
    EXPECT_TRUE(ReadFileText(set + "/" + m.file) == want) << m.file;
  }
}

}  // namespace


// The places without an image fall back one by one: the folder's own file (in any case),
// else the bundled one, found from lostool's own folder; each line says which came from
// where.
TEST(MakeSetTest, FallsBackPlaceByPlaceAndSaysWhereEachCameFrom) {
  const std::string dir = MakeTempDir("make-set-fallback");
  WriteCardPng(dir + "/a.png");
  struct Case {
    const char* name;
    std::vector<std::string> held;  // the folder's files before, as named there
    std::vector<std::string> lines;
  };
  for (const Case& c : {
           Case{"new", {}, {"schutz.los: made from a.png", "wirkungs.los: the bundled one", "sinn.los: the bundled one",
                            "nutz.los: the bundled one"}},
           Case{"part", {"SINN.LOS"}, {"schutz.los: made from a.png", "wirkungs.los: the bundled one",
                                      "sinn.los: the one in part", "nutz.los: the bundled one"}},
       }) {
    const std::string out = dir + "/" + c.name;
    std::filesystem::create_directories(out);
    for (const std::string& f : c.held) {
      std::string lower = f;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      std::filesystem::copy_file(Bundled(lower), out + "/" + f);
    }
    const auto r = RunProgram(kLostool, {"make-set", "a.png", "-o", c.name}, dir);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
    for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << c.name << ": " << line << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string(c.name) + ": a working picture set"), std::string::npos) << r.out;
    // A folder's own file stays under its own name, with no second one of another case.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 4) << c.name;
    for (const char* f : {"wirkungs.los", "nutz.los"}) EXPECT_TRUE(ReadFileText(out + "/" + f) == ReadFileText(Bundled(f))) << f;
  }
  // On standard output only the pictures made of images go, the others being read where they are.
  const auto piped = RunProgram(kLostool, {"make-set", "a.png", "-o", "-", "--others", "part"}, dir);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.rfind("schutz.los ", 0), 0u);
  EXPECT_EQ(piped.out.find("wirkungs.los "), std::string::npos);
  EXPECT_NE(piped.err.find("nutz.los: the one in part\n"), std::string::npos) << piped.err;
}

// A set is written whole or not at all: a place that cannot be written leaves every file of
// the folder as it was.
TEST(MakeSetTest, WritesTheWholeSetOrNothing) {
  const std::string dir = MakeTempDir("make-set-whole");
  for (int i = 0; i < 4; ++i) WriteCardPng(dir + "/" + std::to_string(i) + ".png", i * 40);
  const std::string out = dir + "/set";
  std::filesystem::create_directories(out + "/nutz.los");  // a folder where the last picture goes
  for (const char* f : {"schutz.los", "wirkungs.los", "sinn.los"}) std::filesystem::copy_file(Bundled(f), out + "/" + f);
  const auto r = RunProgram(kLostool, {"make-set", "0.png", "1.png", "2.png", "3.png", "-o", "set"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("nutz.los"), std::string::npos) << r.err;
  for (const char* f : {"schutz.los", "wirkungs.los", "sinn.los"}) EXPECT_TRUE(ReadFileText(out + "/" + f) == ReadFileText(Bundled(f))) << f;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 4);
  WriteFileBytes(dir + "/file", "x");
  const auto not_folder = RunProgram(kLostool, {"make-set", "0.png", "-o", "file"}, dir);
  EXPECT_EQ(not_folder.status, 1);
  EXPECT_EQ(not_folder.err, "lostool: make-set: file is not a folder\n");
}

// A file named as an image that is none, and one that is neither an image nor a picture
// file, is refused by name before anything is made, by lostool and by quadshow --pictures.
TEST(MakeSetTest, RefusesDamagedImagesNamingThem) {
  const std::string dir = MakeTempDir("make-set-damaged");
  WriteCardPng(dir + "/good.png");
  std::string png = ReadFileText(dir + "/good.png");
  std::string broken_png = png;
  broken_png[3] = 'X';
  struct Case {
    const char* file;
    std::string bytes;
    std::string reason;
  };
  for (const Case& c : {
           Case{"broken.png", broken_png, "broken.png: not a PNG image (it begins with the bytes 89 50 4E 58)"},
           Case{"empty.png", "", "empty.png: not a PNG image (an empty file)"},
           Case{"broken.jpg", std::string("\xFF\xD8\x00\x10JFIF", 8), "broken.jpg: not a JPEG image (it begins with the bytes FF D8 00 10)"},
           Case{"renamed.jpg", png, "renamed.jpg: not a JPEG image (it holds a PNG image)"},
           Case{"text.ppm", "P3\n2 1\n255\n255 0 0 0 255 0\n",
                "text.ppm: not a PPM image (a PPM or PGM of text numbers: lostool reads the binary ones (P6, P5))"},
           Case{"noise.bin", std::string("\x37\xC1\x02\x99\xFE", 5) + std::string(900, '\x81'),
                "noise.bin: neither an image lostool reads (PNG, JPEG, GIF, BMP, PPM) nor a picture file of the show "
                "(it begins with the bytes 37 C1 02 99)"},
       }) {
    WriteFileBytes(dir + "/" + c.file, c.bytes);
    const auto made = RunProgram(kLostool, {"make-set", "good.png", c.file, "-o", "set"}, dir);
    EXPECT_EQ(made.status, 1) << c.file;
    EXPECT_EQ(made.err, "lostool: " + c.reason + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/set")) << c.file;
    const auto played = testing_support::RunQuadshow({"--frontend", "headless", "--machine", "fast", "--pictures", c.file}, dir);
    EXPECT_EQ(played.status, 64) << c.file;
    EXPECT_EQ(played.err, "quadshow: --pictures: " + c.reason + "\n");
    EXPECT_EQ(played.out, "");
  }
  // A picture file of the show is taken as it is, whatever its name.
  std::filesystem::copy_file(Bundled("schutz.los"), dir + "/mine.pic");
  const auto kept = RunProgram(kLostool, {"make-set", "mine.pic", "-o", "kept"}, dir);
  EXPECT_EQ(kept.status, 0) << kept.out << kept.err;
  EXPECT_TRUE(ReadFileText(dir + "/kept/schutz.los") == ReadFileText(Bundled("schutz.los")));
}
