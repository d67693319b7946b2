/*
 * Checks that four test pictures in three encodings land in their quadrants of the 640-wide
 * screen, and how the show ends when one cannot be opened. One formula for each picture both fills
 * its file and gives the expected pixel, so no stored images are needed. The fixture tests call
 * into show in this process and look at the shared pc and host; the other tests start the program
 * itself and read back its exit status, output, trace and PNG dump. MakePictureSet comes first in
 * all of them.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/files/png.h"
#include "platform/vga/registers.h"
#include "tests/screen/loader_files.h"
#include "tests/support/test_machine.h"

namespace {

using platform::Event;
using platform::pc;
using testing_support::PixelAt;

using Picture = std::function<uint8_t(int x, int y)>;

// Four 320 x 200 pictures that differ from each other everywhere; none uses the counter's
// colours 120 and 220.
const Picture kSchutz = [](int x, int y) { return static_cast<uint8_t>((x + 2 * y) % 100 + 1); };
const Picture kWirkungs = [](int x, int y) { return static_cast<uint8_t>((x * y) % 13 + 101); };
// Blocks of 40 x 25 pixels in colours 150 to 154, so each row is eight runs of 40 equal bytes for
// the packer: at x = 280, y = 0 the value is 7 % 5 + 150 = 152.
const Picture kSinn = [](int x, int y) { return static_cast<uint8_t>(((x / 40 + y / 25) % 5) + 150); };
const Picture kNutz = [](int x, int y) { return static_cast<uint8_t>((x / 10 + y / 10) % 50 + 60); };

std::string RawTextPicture(const Picture& p) {
  std::string pixels;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) pixels.push_back(static_cast<char>(p(x, y)));
  }
  return loader_files::TextImageFile("319", "199", 'R', pixels);
}

// Runs of at most 253 positions: the first pair's count is its length + 1, every later one's
// its length + 2.
std::string PackedTextPicture(const Picture& p) {
  std::vector<uint8_t> all;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) all.push_back(p(x, y));
  }
  std::string pairs;
  for (size_t i = 0; i < all.size();) {
    size_t n = 1;
    while (i + n < all.size() && n < 253 && all[i + n] == all[i]) ++n;
    pairs.push_back(static_cast<char>(all[i]));
    // Counts must fit a byte, hence the limit of 253: 253 + 2 = 255. A run of 40 is written as 41
    // in the first pair and as 42 afterwards.
    pairs.push_back(static_cast<char>(n + (i == 0 ? 1 : 2)));
    i += n;
  }
  return loader_files::TextImageFile("319", "199", 'P', pairs);
}

std::string PcxPicture(const Picture& p) {
  std::string data;
  for (int y = 0; y < 200; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 320; ++x) row.push_back(p(x, y));
    data += loader_files::PcxEncodeRow(row);
  }
  return loader_files::PcxFile(320, 200, data);
}

struct Quadrant {
  const char* file;
  int x, y;
  const Picture* picture;
};
// The order is the loading order, which the tests rely on when they compare event i with entry i;
// x and y are the upper left corner on the screen.
constexpr std::array<Quadrant, 4> kQuadrants{{{"schutz.los", 320, 200, &kSchutz},
                                              {"wirkungs.los", 0, 0, &kWirkungs},
                                              {"sinn.los", 320, 0, &kSinn},
                                              {"nutz.los", 0, 200, &kNutz}}};

// Writes the pictures as raw text, PCX, packed text and PCX, so that one set takes all three
// encodings through a run. Returns the folder, which a test may then change: the failure tests
// delete a file from it.
std::string MakePictureSet(const std::string& name) {
  const std::string dir = testing_support::MakeTempDir(name);
  testing_support::WriteFileBytes(dir + "/schutz.los", RawTextPicture(kSchutz));
  testing_support::WriteFileBytes(dir + "/wirkungs.los", PcxPicture(kWirkungs));
  testing_support::WriteFileBytes(dir + "/sinn.los", PackedTextPicture(kSinn));
  testing_support::WriteFileBytes(dir + "/nutz.los", PcxPicture(kNutz));
  return dir;
}

bool ScreenIsBlack() {
  for (uint32_t i = 0; i < 4 * platform::vga::Adapter::kPlaneSize; ++i) {
    // Pixels lie across the four planes: i & 3 picks the plane and i >> 2 the offset, so i = 7 is
    // plane 3, offset 1. The planes are read to their end, shown or not, and black means colour
    // number 0.
    if (pc.vga.PlaneByte(i & 3, static_cast<uint16_t>(i >> 2)) != 0) return false;
  }
  return true;
}

class PictureSetTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    dir_ = MakePictureSet("picture-set");
    pc.files().SetDirectory(dir_);
  }
  std::string dir_;
};

TEST_F(PictureSetTest, PointsDrawTheirQuadrantsWithTheSecondPicturesPaletteFromThenOn) {
  const std::array<void (*)(screen::VirtualScreen&), 4> points{show::PicturePoint1, show::PicturePoint2,
                                                               show::PicturePoint3, show::PicturePoint4};
  std::vector<std::array<platform::vga::Rgb, 256>> palettes;
  for (auto point : points) {
    point(screen::Screen);
    // Copied after each point, so that a change of palette can be tied to the picture that made
    // it.
    palettes.push_back(pc.vga.dac.entry);
  }
  const auto pictures = host.Events(Event::Kind::kPicture);
  ASSERT_EQ(pictures.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pictures[i].text, kQuadrants[i].file);
    EXPECT_EQ(pictures[i].a, kQuadrants[i].x);
    EXPECT_EQ(pictures[i].b, kQuadrants[i].y);
  }
  // The text picture's red plane is i mod 64, the PCX palette's red i / 4.
  EXPECT_EQ(palettes[0][200].r, 200 & 63);
  // Entry 200 tells the two palettes apart: 200 & 63 is 8, 200 >> 2 is 50. The third picture is a
  // text file again, so loading its own palette would bring back the 8.
  EXPECT_EQ(palettes[1][200].r, 200 >> 2);
  EXPECT_EQ(palettes[2], palettes[1]);
  EXPECT_EQ(palettes[3], palettes[1]);
  for (const Quadrant& q : kQuadrants) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(PixelAt(q.x + x, q.y + y), (*q.picture)(x, y)) << q.file << " " << x << "," << y;
      }
    }
  }
}

TEST_F(PictureSetTest, FailingFirstPictureLeavesTheDisplayOffAndNothingDrawn) {
  testing_support::ResetMachine(&host, /*init=*/false, "486", dir_);
  ASSERT_EQ(remove((dir_ + "/schutz.los").c_str()), 0);
  EXPECT_EQ(show::RunProgram(), 2);
  EXPECT_EQ(host.console, std::vector<std::string>{"Runtime error 002 at 0002:0F1A."});
  EXPECT_NE(pc.vga.seq.reg[platform::vga::kClockingMode] & platform::vga::kScreenOff, 0);
  EXPECT_TRUE(ScreenIsBlack());
  EXPECT_EQ(host.Events(Event::Kind::kStage).back().a, show::kStepPictureSchutz);
}

// Picture events and stage numbers of a trace file, in order.
struct Trace {
  std::vector<std::string> pictures;  // "file x y"
  std::vector<int> steps;
  int palettes_after_wirkungs = 0;
};

Trace ReadTrace(const std::string& path) {
  Trace t;
  std::istringstream in(testing_support::ReadFileText(path));
  std::string line;
  // A plain text search in place of a JSON parser: it needs the colon right after the name and no
  // comma, quote or brace inside a value. In {"event":"stage","step":3} the field step gives 3; an
  // absent field gives an empty string.
  auto field = [&line](const std::string& name) {
    const size_t at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return std::string();
    size_t from = at + name.size() + 3;
    if (line[from] == '"') ++from;
    return line.substr(from, line.find_first_of(",\"}", from) - from);
  };
  while (std::getline(in, line)) {
    const std::string event = field("event");
    if (event == "picture") {
      t.pictures.push_back(field("file") + " " + field("x") + " " + field("y"));
    } else if (event == "stage") {
      t.steps.push_back(std::stoi(field("step")));
    } else if (event == "palette" && !t.pictures.empty() && t.pictures.back().starts_with("wirkungs")) {
      ++t.palettes_after_wirkungs;
    }
  }
  return t;
}

TEST(PictureSetRun, HeadlessShowLoadsAllFourIntoTheirQuadrants) {
  const std::string dir = MakePictureSet("picture-run");
  const std::string dump = dir + "/dump";
  ASSERT_TRUE(std::filesystem::create_directory(dump));
  const auto r = testing_support::RunQuadshow({"--frontend", "headless", "--time", "12:00:00.00",
                                               "--dir", dir, "--trace", dir + "/trace.jsonl",
                                               "--dump", dump});
  ASSERT_EQ(r.status, 0) << r.err;
  const Trace t = ReadTrace(dir + "/trace.jsonl");
  EXPECT_EQ(t.pictures, (std::vector<std::string>{"schutz.los 320 200", "wirkungs.los 0 0",
                                                  "sinn.los 320 0", "nutz.los 0 200"}));
  EXPECT_EQ(t.palettes_after_wirkungs, 1);

  host::IndexedImage image;
  ASSERT_EQ(host::ReadIndexedPng(dump + "/pictures.png", &image), "");
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 409);
  // The palette of the second picture: colour i as (i, 255 - i, 7i) shifted to 6 bits.
  ASSERT_EQ(image.palette.size(), 256u);
  const uint32_t c200 = image.palette[200];
  EXPECT_EQ(c200 >> 16, platform::vga::Dac6To8(200 >> 2));
  for (const Quadrant& q : kQuadrants) {
    int counter_pixels = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        // Rows are 640 bytes long, so the fourth picture's first pixel is at 200 * 640 + 0 =
        // 128000.
        const uint8_t got = image.pixels[(q.y + y) * 640 + q.x + x];
        if (got == (*q.picture)(x, y)) continue;
        // Only the counter's first text, in its two colours, lies over the fourth picture.
        ASSERT_STREQ(q.file, "nutz.los") << x << "," << y;
        ASSERT_TRUE(got == 120 || got == 220) << x << "," << y << ": " << int{got};
        ++counter_pixels;
      }
    }
    // At most 3199 of the 64000 pixels may be the counter's, so a mostly wrong picture cannot pass
    // as text.
    EXPECT_LT(counter_pixels, 320 * 200 / 20) << q.file;
  }
}

struct FailureCase {
  const char* file;
  bool directory;  // in place of the file: a folder of that name, which DOS cannot open
  int status;
  const char* line;
  int last_step;
};

class PictureFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PictureFailureTest, EndsWithTheRuntimeErrorLineAndNothingAfterIt) {
  const FailureCase& c = GetParam();
  const std::string dir = MakePictureSet("picture-fail");
  const std::string path = dir + "/" + c.file;
  ASSERT_EQ(remove(path.c_str()), 0);
  if (c.directory) {
    ASSERT_TRUE(std::filesystem::create_directory(path));
  }
  const auto r = testing_support::RunQuadshow({"--frontend", "headless", "--time", "12:00:00.00",
                                               "--trace", dir + "/trace.jsonl"},
                                              dir);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, std::string(c.line) + "\n");
  const Trace t = ReadTrace(dir + "/trace.jsonl");
  ASSERT_FALSE(t.steps.empty());
  EXPECT_EQ(t.steps.back(), c.last_step);
  ASSERT_FALSE(t.pictures.empty());
  // The picture event names the failing file, so it is written even when the open fails.
  EXPECT_TRUE(t.pictures.back().starts_with(c.file));
}

// The two text pictures stop at 0F1A and the two PCX pictures at 0C5E, following the encodings of
// MakePictureSet. A missing file gives 2 and a folder in its place 5, both as the status and in
// the line.
INSTANTIATE_TEST_SUITE_P(
    Files, PictureFailureTest,
    ::testing::Values(
        FailureCase{"schutz.los", false, 2, "Runtime error 002 at 0002:0F1A.", 3},
        FailureCase{"wirkungs.los", false, 2, "Runtime error 002 at 0002:0C5E.", 7},
        FailureCase{"sinn.los", false, 2, "Runtime error 002 at 0002:0F1A.", 10},
        FailureCase{"nutz.los", false, 2, "Runtime error 002 at 0002:0C5E.", 11},
        FailureCase{"nutz.los", true, 5, "Runtime error 005 at 0002:0C5E.", 11}),
    [](const auto& info) {
      // Test names may hold letters and digits but no dot: nutz.los becomes nutzMissing and
      // nutzFolder, which keeps its two cases apart.
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      return name + (info.param.directory ? "Folder" : "Missing");
    });

}  // namespace
