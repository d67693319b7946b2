// The bundled pictures: made again byte for byte by the generator, in the formats and with
// the palettes the show needs, and loaded by a headless run of the show exactly as
// lostool draws them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "host/files/png.h"
#include "tests/support/test_machine.h"
#include "tools/lostool/inspect.h"
#include "tools/lostool/render.h"

namespace {

using testing_support::MakeTempDir;
using testing_support::RunProgram;

struct BundledPicture {
  const char* file;
  lostool::Format format;
  bool packed;
  int x, y;
  bool with_palette;
};
// In the order of the picture points.
constexpr BundledPicture kSet[4] = {{"schutz.los", lostool::Format::kText, true, 320, 200, true},
                                    {"wirkungs.los", lostool::Format::kPcx, false, 0, 0, true},
                                    {"sinn.los", lostool::Format::kText, false, 320, 0, false},
                                    {"nutz.los", lostool::Format::kPcx, false, 0, 200, false}};

std::string Bundled(const std::string& file) { return std::string(QUADSHOW_SOURCE_DIR) + "/pictures/" + file; }

std::string Read(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(lostool::ReadWholeFile(path, &bytes)) << path;
  return bytes;
}

TEST(PicturegenTest, RegeneratesTheBundledSetByteForByte) {
  const std::string dir = MakeTempDir("picturegen");
  const auto r = RunProgram("tools/picturegen/picturegen", {dir});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const BundledPicture& p : kSet) {
    EXPECT_TRUE(Read(dir + "/" + p.file) == Read(Bundled(p.file)))
        << p.file << " differs from the generator's output: run picturegen pictures";
  }
}

TEST(BundledPicturesTest, FillTheirQuadrantsInTheirFormatsWithOneSharedPalette) {
  lostool::Palette6 palettes[4];
  for (int i = 0; i < 4; ++i) {
    const BundledPicture& p = kSet[i];
    const std::string bytes = Read(Bundled(p.file));
    ASSERT_EQ(lostool::DetectFormat(bytes), p.format) << p.file;
    EXPECT_TRUE(lostool::PictureWarnings(bytes).empty()) << p.file;
    if (p.format == lostool::Format::kPcx) {
      const lostool::PcxInfo info = lostool::ReadPcxInfo(bytes);
      EXPECT_TRUE(info.header_ok) << p.file;
      EXPECT_EQ(info.width, 320) << p.file;
      EXPECT_EQ(info.height, 200) << p.file;
      EXPECT_EQ(info.palette_marker, 12) << p.file;
      palettes[i] = info.palette;
    } else {
      const lostool::TextImageInfo info = lostool::ReadTextImageInfo(bytes);
      EXPECT_EQ(info.width_value, 319) << p.file;
      EXPECT_EQ(info.height_value, 199) << p.file;
      EXPECT_EQ(info.packed, p.packed) << p.file;
      palettes[i] = info.palette;
    }
  }
  // sinn.los and nutz.los are shown with the palette that wirkungs.los loads.
  EXPECT_EQ(palettes[2], palettes[1]);
  EXPECT_EQ(palettes[3], palettes[1]);
  EXPECT_NE(palettes[0], palettes[1]);
}

// A headless run loads the four pictures at their points; the dump after the pictures holds
// each of them as lostool draws it, with the palette of wirkungs.los; the column blend
// (slot 1) finishes without a key.
TEST(BundledPicturesTest, ShowLoadsThemAsLostoolDrawsThem) {
  const std::string dir = MakeTempDir("bundled-run");
  const std::string dump = dir + "/dump";
  ASSERT_EQ(mkdir(dump.c_str(), 0755), 0);
  const auto r = testing_support::RunQuadshow(
      {"--frontend", "headless", "--time", "12:00:00.00", "--dir", std::string(QUADSHOW_SOURCE_DIR) + "/pictures",
       "--open", "1", "--keys", "@14+1:Esc", "--until", "120", "--trace", dir + "/trace.jsonl", "--dump", dump});
  ASSERT_EQ(r.status, 0) << r.err;

  std::ifstream trace(dir + "/trace.jsonl");
  std::vector<std::string> pictures;
  int palettes_after_wirkungs = 0;
  bool key_before_loop = false, loop_started = false;
  for (std::string line; std::getline(trace, line);) {
    auto field = [&line](const std::string& name) {
      const size_t at = line.find("\"" + name + "\":");
      if (at == std::string::npos) return std::string();
      size_t begin = at + name.size() + 3, end;
      if (line[begin] == '"') {
        end = line.find('"', ++begin);
      } else {
        end = line.find_first_of(",}", begin);
      }
      return line.substr(begin, end - begin);
    };
    const std::string event = field("event");
    if (event == "picture") pictures.push_back(field("file") + " " + field("x") + "," + field("y"));
    if (event == "palette" && !pictures.empty() && pictures.back().starts_with("wirkungs")) ++palettes_after_wirkungs;
    if (event == "key" && !loop_started) key_before_loop = true;
    if (event == "stage" && field("step") == "14") loop_started = true;
  }
  EXPECT_EQ(pictures, (std::vector<std::string>{"schutz.los 320,200", "wirkungs.los 0,0", "sinn.los 320,0",
                                                "nutz.los 0,200"}));
  EXPECT_EQ(palettes_after_wirkungs, 1);
  EXPECT_TRUE(loop_started);
  EXPECT_FALSE(key_before_loop);

  host::IndexedImage shown;
  ASSERT_EQ(host::ReadIndexedPng(dump + "/pictures.png", &shown), "");
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 409);
  lostool::RenderRequest wirkungs;
  wirkungs.path = Bundled("wirkungs.los");
  EXPECT_EQ(shown.palette, lostool::RenderFile(platform::pc, wirkungs).screen.palette);
  for (const BundledPicture& p : kSet) {
    lostool::RenderRequest request;
    request.path = Bundled(p.file);
    request.x = static_cast<uint16_t>(p.x);
    request.y = static_cast<uint16_t>(p.y);
    request.with_palette = p.with_palette;
    const lostool::RenderResult alone = lostool::RenderFile(platform::pc, request);
    ASSERT_EQ(alone.status, 0) << alone.error_line;
    int counter_pixels = 0;
    for (int y = p.y; y < p.y + 200; ++y) {
      for (int x = p.x; x < p.x + 320; ++x) {
        const uint8_t got = shown.pixels[y * 640 + x], want = alone.screen.pixels[y * 640 + x];
        if (got == want) continue;
        // The counter's first text stands on nutz.los: "888" in 220, "000" in 120.
        ASSERT_TRUE(std::string(p.file) == "nutz.los" && x >= 172 && x <= 186 && y >= 367 && y <= 374 &&
                    (got == 120 || got == 220))
            << p.file << " at " << x << "," << y << ": " << int{got} << " instead of " << int{want};
        ++counter_pixels;
      }
    }
    if (std::string(p.file) == "nutz.los") {
      EXPECT_GT(counter_pixels, 20);
    }
  }
}

// The counter reads as a number: in the palette in force during the attract loop (the DAC of
// its dump), the lit segments (colour 120) are bright and the unlit "888" under them (220)
// dim, whether luminance is taken on the light the display gives (linear sRGB) or on its
// intensities as they are coded; before, 220 was a pink of 62 % of 120's coded luminance.
TEST(BundledPicturesTest, CounterIsBrightOverDimUnlitSegmentsInTheLoopPalette) {
  const std::string dir = MakeTempDir("counter-colours");
  const auto r = testing_support::RunQuadshow({"--frontend", "headless", "--machine", "fast", "--time", "12:00:00.00",
                                               "--dir", std::string(QUADSHOW_SOURCE_DIR) + "/pictures",
                                               "--dump", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  host::IndexedImage loop;
  ASSERT_EQ(host::ReadIndexedPng(dir + "/loop.png", &loop), "");
  ASSERT_EQ(loop.palette.size(), 256u);
  auto luminance = [&loop](int colour, bool linear) {
    const uint32_t c = loop.palette[colour];
    auto channel = [linear](uint32_t v8) {
      const double v = (v8 & 0xFF) / 255.0;
      if (!linear) return v;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c >> 16) + 0.7152 * channel(c >> 8) + 0.0722 * channel(c);
  };
  for (bool linear : {true, false}) {
    const double lit = luminance(120, linear), unlit = luminance(220, linear);
    EXPECT_GT(lit, 0.8) << "linear " << linear;
    EXPECT_LE(unlit, 0.4 * lit) << "linear " << linear << ": " << unlit / lit;
    EXPECT_GT(unlit, 0.05) << "the messages are drawn in it too";
  }
}

}  // namespace
