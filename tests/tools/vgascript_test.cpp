// vgascript: its script language, the frames its scripts give on the adapter model, and
// those frames set against the screen object doing the same thing.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "host/files/png.h"
#include "platform/vga/vga.h"
#include "tests/support/test_machine.h"
#include "tools/vgascript/script.h"

namespace {

using platform::pc;
using platform::vga::Dac6To8;
using platform::vga::Rgb;
using testing_support::ReadFileText;
using vgascript::Operation;

// The trailing slash lets a bare script name be appended directly, as in kScriptDir + "wrap.vga".
const std::string kScriptDir = std::string(QUADSHOW_SOURCE_DIR) + "/tests/tools/vgascript/";
// These are the size of the visible frame, not of the larger virtual screen, so pixel (x, y) of a
// captured frame is at index y * kWidth + x.
constexpr int kWidth = platform::vga::kFrameWidth;
constexpr int kHeight = platform::vga::kFrameHeight;

// A script's text on one line, for the names of table cases.
std::string OneLine(std::string text) {
  // The search resumes at i itself: the newline has become a backslash and an n, neither of which
  // matches again, so the loop moves on and ends at npos.
  for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos;) text.replace(i, 1, "\\n");
  return '"' + text + '"';
}

// A script that does not parse is recorded as a failure and gives an empty image. ADD_FAILURE is
// used because the ASSERT macros need a function that returns void. The caller runs on, and a
// comparison with a full frame then stops at its size checks.
host::IndexedImage RunText(const std::string& text) {
  const vgascript::ParsedScript script = vgascript::ParseScript(text);
  if (script.error) {
    ADD_FAILURE() << "line " << script.error->line << ": " << script.error->reason;
    return {};
  }
  return vgascript::RunScript(pc, script.operations);
}

host::IndexedImage RunFile(const std::string& name) { return RunText(ReadFileText(kScriptDir + name)); }

// The palette after a mode set, with entries from 0 on replaced by `loaded` (6-bit values).
std::vector<uint32_t> ExpectedPalette(const std::vector<Rgb>& loaded = {}) {
  // Entries past the end of `loaded` keep the default palette, so an empty list means the plain
  // palette of a mode set. Each entry is widened from 6 to 8 bits per component and packed as
  // 0xRRGGBB, the form in which the captured image holds its palette.
  std::vector<uint32_t> palette;
  for (size_t i = 0; i < 256; ++i) {
    const Rgb c = i < loaded.size() ? loaded[i] : platform::vga::DefaultPalette()[i];
    palette.push_back(uint32_t{Dac6To8(c.r)} << 16 | uint32_t{Dac6To8(c.g)} << 8 | Dac6To8(c.b));
  }
  return palette;
}

// Compares two frames pixel by pixel, naming the first difference and how many there are.
void ExpectSameFrame(const host::IndexedImage& got, const host::IndexedImage& want) {
  // The sizes must agree before the loop indexes both pixel vectors with one i. A failed ASSERT
  // leaves just this helper; the calling test goes on.
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  ASSERT_EQ(got.pixels.size(), want.pixels.size());
  int wrong = 0;
  for (size_t i = 0; i < got.pixels.size(); ++i) {
    if (got.pixels[i] == want.pixels[i]) continue;
    if (wrong++ == 0) {
      // The index is turned back into a position, so with a width of 320 index 5533 is reported as
      // (93, 17). Later differences are merely counted, which keeps a wholly wrong frame from
      // printing a message per pixel.
      ADD_FAILURE() << "first difference at (" << i % got.width << ", " << i / got.width
                    << "): " << int{got.pixels[i]} << ", expected " << int{want.pixels[i]};
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels that differ";
  EXPECT_EQ(got.palette, want.palette);
}

// Builds the expected frame from a function of position, without running the adapter. The rows
// must be the outer loop, as push_back lays the pixels down row by row. The parameter is a plain
// function pointer, so a lambda passed here cannot capture anything.
host::IndexedImage Frame(uint8_t (*pixel)(int x, int y), const std::vector<Rgb>& loaded) {
  host::IndexedImage image{kWidth, kHeight, {}, ExpectedPalette(loaded)};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) image.pixels.push_back(pixel(x, y));
  }
  return image;
}

class VgaScriptTest : public ::testing::Test {
 protected:
  // pc is one global machine shared by the tests of this program, so nothing attached during a
  // test may stay behind for the next one.
  void TearDown() override { pc.Attach(nullptr); }
};

// --- The script language ---

TEST_F(VgaScriptTest, ParsesEveryOperationWithCommentsBlanksAndEitherCaseOfHex) {
  const vgascript::ParsedScript s = vgascript::ParseScript(
      "# a comment line\n"
      "\n"
      "out 3c4 0F   # after a number\r\n"
      "\tin 3DA\n"
      "write ffff ff\n"
      "read 0\n"
      "fill FFF8 10000 aa\n"
      "copy 0 00A0 4\n"
      "int10 0013 0 0 0\n"
      "dac FF 2 3F 00 80  01 02 03\n"
      "retrace\n"
      "frames 12\n");
  ASSERT_FALSE(s.error) << s.error->reason;
  using K = Operation::Kind;
  // Each entry is kind, line and arguments. Arguments left out here are zero, and the whole array
  // is compared, so the parser must leave unused arguments at zero too.
  const std::vector<std::tuple<K, int, std::array<uint32_t, 4>>> want = {
      {K::kOut, 3, {0x3C4, 0x0F}},           {K::kIn, 4, {0x3DA}},
      {K::kWrite, 5, {0xFFFF, 0xFF}},        {K::kRead, 6, {0}},
      {K::kFill, 7, {0xFFF8, 0x10000, 0xAA}}, {K::kCopy, 8, {0, 0xA0, 4}},
      {K::kInt10, 9, {0x13, 0, 0, 0}},       {K::kDac, 10, {0xFF, 2}},
      {K::kRetrace, 11, {}},                 {K::kFrames, 12, {0x12}},
  };
  // A wrong count has to stop the test here, since the loop below indexes both lists by the same
  // i.
  ASSERT_EQ(s.operations.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(s.operations[i].kind, std::get<0>(want[i])) << i;
    EXPECT_EQ(s.operations[i].line, std::get<1>(want[i])) << i;
    EXPECT_EQ(s.operations[i].args, std::get<2>(want[i])) << i;
  }
  // Operation 7 is the dac line. Its colour values are kept in the table rather than in args, and
  // 80h arrives unchanged: the parser does not cut values to the DAC's 6 bits.
  EXPECT_EQ(s.operations[7].table, (std::vector<uint8_t>{0x3F, 0x00, 0x80, 0x01, 0x02, 0x03}));
}

// One script with the line, counted from 1, and the exact reason the parser must give. GoogleTest
// finds PrintTo by its argument and prints the script text instead of the struct's raw bytes.
struct MalformedCase {
  const char* text;
  int line;
  const char* reason;
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << OneLine(c.text); }
};

// These cases stop at the parser and do not touch pc, so the fixture needs no clean-up.
class MalformedLineTest : public ::testing::TestWithParam<MalformedCase> {};

// One bad line discards the whole script. In "retrace\nretrace 1" the first line is valid, yet no
// operation may be left for a caller to run by mistake.
TEST_P(MalformedLineTest, NamesTheLineAndWhyAndKeepsNoOperation) {
  const vgascript::ParsedScript s = vgascript::ParseScript(GetParam().text);
  ASSERT_TRUE(s.error);
  EXPECT_EQ(s.error->line, GetParam().line);
  EXPECT_EQ(s.error->reason, GetParam().reason);
  EXPECT_TRUE(s.operations.empty());
}

// Limits are tested one past the end: 100h for a byte, 10000h for an offset, 10001h for a count,
// which may be as large as 10000h. The very long VALUE does not fit in 64 bits and its low 64 bits
// are zero, so a parser that wrapped around would take it for 0 and accept it. Signs and the 0x
// prefix are refused as not hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedLineTest,
    ::testing::Values(
        MalformedCase{"outb 3C4 02", 1, "unknown operation 'outb'"},
        MalformedCase{"# set up\n\nout 3C4\n", 3, "'out' takes PORT VALUE, got 1 number"},
        MalformedCase{"in 3DA 0", 1, "'in' takes PORT, got 2 numbers"},
        MalformedCase{"retrace\nretrace 1", 2, "'retrace' takes nothing, got 1 number"},
        MalformedCase{"out 3G4 02", 1, "'3G4' is not a hexadecimal number"},
        MalformedCase{"out 0x3C4 02", 1, "'0x3C4' is not a hexadecimal number"},
        MalformedCase{"write -1 00", 1, "'-1' is not a hexadecimal number"},
        MalformedCase{"out 3C4 100", 1, "VALUE 100 is above FF"},
        MalformedCase{"read 10000", 1, "OFFSET 10000 is above FFFF"},
        MalformedCase{"fill 0 10001 00", 1, "COUNT 10001 is above 10000"},
        MalformedCase{"out 3C4 1000000000000000000", 1, "VALUE 1000000000000000000 is above FF"},
        MalformedCase{"dac 0 2 3F 00 00 00 3F", 1, "'dac' with COUNT 2 takes 6 values, got 5"},
        MalformedCase{"dac 0 1 3F 00 100", 1, "value 100 is above FF"},
        MalformedCase{"dac 100 1 0 0 0", 1, "FIRST 100 is above FF"},
        MalformedCase{"int10 1012 0 100 0", 1,
                      "int10 with AX=1012 loads a table: write it as 'dac FIRST COUNT rr gg bb ...'"}));

// A script and the index of the frame the machine is in once the run has shown its picture.
struct ClockCase {
  const char* text;
  uint64_t frame;  // the frame shown after the script
  friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << OneLine(c.text); }
};

// VgaScriptTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ClockTest : public VgaScriptTest, public ::testing::WithParamInterface<ClockCase> {};

// The picture is thrown away, as the case is about time. An empty script started in frame 0 shows
// frame 1, the next whole one, and a single retrace shows the same frame 1. A second retrace adds
// one frame, and frames 3 adds three to the empty script's 1.
TEST_P(ClockTest, RetraceWaitsOutOneRetraceAndFramesLetWholeFramesPass) {
  RunText(GetParam().text);
  EXPECT_EQ(pc.frame_index(), GetParam().frame);
}

// Power-on is at the start of frame 0's display.
INSTANTIATE_TEST_SUITE_P(Scripts, ClockTest,
                         ::testing::Values(ClockCase{"", 1}, ClockCase{"retrace", 1},
                                           ClockCase{"retrace\nretrace", 2},
                                           ClockCase{"frames 3", 4}));

// --- Frames of the scripts under tests/tools/vgascript ---

// What the view scripts draw on the 640 x 409 screen.
uint8_t ViewPattern(int x, int y) {
  // A single pixel with a colour of its own, in coordinates of the virtual screen.
  struct Marker {
    int x, y;
    uint8_t colour;
  };
  // Each view has three markers: its first pixel, the pixel one right and one down from that, and
  // its last pixel. For the view at (5, 0) these are (5, 0), (6, 1) and (5 + 319, 0 + 199) = (324,
  // 199). A view that is off by one pixel or one row misses them.
  static constexpr Marker kMarkers[] = {{5, 0, 0xC0},     {324, 199, 0xC1}, {6, 1, 0xC2},
                                        {7, 3, 0xC3},     {326, 202, 0xC4}, {8, 4, 0xC5},
                                        {320, 200, 0xC6}, {639, 399, 0xC7}, {321, 201, 0xC8}};
  // Markers are looked up first, so they win over the background.
  for (const Marker& m : kMarkers) {
    if (m.x == x && m.y == y) return m.colour;
  }
  // The background repeats every four pixels, one colour per plane, so a wrong panning value
  // changes nearly the whole frame. Row 100 is flat, which shows up a vertical shift in the views
  // that contain it.
  return y == 100 ? 0x20 : static_cast<uint8_t>(0x10 + x % 4);
}

// latch_copy.vga: row 0 holds 40h + plane x 10h + offset in bytes 0 to 3.
uint8_t LatchSource(int x) { return x < 16 ? static_cast<uint8_t>(0x40 + (x % 4) * 0x10 + x / 4) : 0; }

// Rows 0 and 1 are equal, as row 1 is a full copy. Row 2 has the even columns, which belong to
// planes 0 and 2. Row 3 has the bytes of offset 3 in those two planes: x = 0 shows LatchSource(12)
// = 43h and x = 2 shows LatchSource(14) = 63h.
uint8_t LatchCopy(int x, int y) {
  switch (y) {
    case 0:
    case 1:
      return LatchSource(x);
    case 2:
      return x % 2 == 0 ? LatchSource(x) : 0;
    case 3:
      return x == 0 || x == 2 ? LatchSource(12 + x) : 0;
    default:
      return 0;
  }
}

// Rows 0 to 3 hold the colours 1 to 4, with the first pixel of the block and the last one, (319,
// 3), marked separately. The marks tell a wrong row length from a right one, which flat rows alone
// might hide. From row 4 on the frame is 0.
uint8_t OffsetRows(int x, int y) {
  if (x == 0 && y == 0) return 0x09;
  if (x == 319 && y == 3) return 0x0A;
  return y < 4 ? static_cast<uint8_t>(y + 1) : 0;
}

// A run of 64 pixels, x 32 to 95, stands in row 0 and a single pixel starts row 1. The rest must
// be 0, so a byte written to a wrong place is caught as well.
uint8_t Wrapped(int x, int y) {
  if (y == 0) return x >= 32 && x < 96 ? 0xAA : 0;
  return x == 0 && y == 1 ? 0xBB : 0;
}

// A script file and the frame it must give. An empty `loaded` means that the palette of the mode
// set is expected unchanged.
struct FrameCase {
  const char* script;
  uint8_t (*pixel)(int x, int y);
  std::vector<Rgb> loaded;  // DAC entries from 0 that differ from the mode set's
  friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.script; }
};

// Takes its parameter in the same way as ClockTest, so that TearDown of VgaScriptTest still runs
// after each case.
class ScriptFrameTest : public VgaScriptTest, public ::testing::WithParamInterface<FrameCase> {};

// Pixels and all 256 palette entries are compared, so a DAC entry that no pixel uses is checked
// too.
TEST_P(ScriptFrameTest, ShowsTheExpectedPixelsWithTheDacAsPalette) {
  ExpectSameFrame(RunFile(GetParam().script), Frame(GetParam().pixel, GetParam().loaded));
}

// The view numbers follow from 4 pixels per address and 160 addresses per row of 640. View (7, 3)
// starts at 3 * 160 + 7 / 4 = 481, and the remaining 3 pixels give a panning of 2 * 3 = 6. View
// (320, 200) starts at 200 * 160 + 80 = 32080 = 7D50h. In dac_above_63.vga the pixels use colours
// 0 to 3, so its fifth entry is checked through the palette alone.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptFrameTest,
    ::testing::Values(
        // Start address 1, panning 2.
        FrameCase{"view_5_0.vga", [](int x, int y) { return ViewPattern(x + 5, y); }},
        // Start address 481, panning 6.
        FrameCase{"view_7_3.vga", [](int x, int y) { return ViewPattern(x + 7, y + 3); }},
        // Start address 7D50h, panning 0.
        FrameCase{"view_320_200.vga", [](int x, int y) { return ViewPattern(x + 320, y + 200); }},
        FrameCase{"latch_copy.vga", LatchCopy},
        FrameCase{"refresh_off.vga", [](int, int) -> uint8_t { return 0; }},
        FrameCase{"refresh_on_again.vga", [](int, int) -> uint8_t { return 7; }},
        FrameCase{"pas_clear.vga", [](int, int) -> uint8_t { return 0; }},
        FrameCase{"dac_above_63.vga", [](int x, int) { return static_cast<uint8_t>(x % 4); },
                  {{0x3F, 0x00, 0x05},
                   {0x3F, 0x00, 0x00},
                   {0x3F, 0x3F, 0x3F},
                   {0x01, 0x02, 0x03},
                   {0x3F, 0x00, 0x01}}},
        FrameCase{"offset_30.vga", OffsetRows},
        FrameCase{"wrap.vga", Wrapped}),
    [](const ::testing::TestParamInfo<FrameCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a case name, so the extension
      // is dropped: view_5_0.vga becomes view_5_0.
      return std::filesystem::path(info.param.script).stem().string();
    });

// The first script leaves a graphics mode and changed DAC entries behind. If RunScript did not
// start afresh, the second frame would show the filled memory or the old palette.
TEST_F(VgaScriptTest, EachRunStartsFromAPowerOnAdapterInTextMode) {
  RunFile("dac_above_63.vga");
  // Without a mode set the window's memory is written, but text mode shows no graphics;
  // the DAC holds the text palette below the mode 13h one.
  const auto& text = platform::vga::TextPalette();
  ExpectSameFrame(RunText("fill 0 FFFF 0F\n"),
                  Frame([](int, int) -> uint8_t { return 0; }, std::vector<Rgb>(text.begin(), text.end())));
}

// --- A script and the screen object doing the same thing ---

struct Pixel {
  // One PutPixel call, in coordinates of the virtual screen.
  uint16_t x, y;
  uint8_t colour;
};
// The first four pixels lie side by side, one in each plane. (12, 11) and (23, 11) fall in the
// second row of the copied block, the latter at its right edge. (7, 3) and (326, 202) are the
// first and last pixel of the view set later.
constexpr Pixel kPixels[] = {{8, 10, 1}, {9, 10, 2},  {10, 10, 3}, {11, 10, 1},
                             {12, 11, 2}, {23, 11, 3}, {7, 3, 3},   {326, 202, 2}};
// Black, red, green and blue as 6-bit components, so 63 is full strength.
constexpr uint8_t kFourColours[12] = {0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 0, 63};

class ScriptAndScreenTest : public testing_support::MachineTest {
 protected:
  // The machine starts without the screen object's Init, so each test decides when Init happens
  // and what is measured or logged around it.
  void SetUp() override { testing_support::ResetMachine(&host, /*init=*/false); }
};

// Runs the script once for its frame and once more for its time, then makes the screen calls and
// compares both. Each part begins with a reset, so the clock readings have the same starting
// point.
TEST_F(ScriptAndScreenTest, AScriptShowsWhatTheScreenCallsItSpellsOutShow) {
  const vgascript::ParsedScript script = vgascript::ParseScript(ReadFileText(kScriptDir + "show_calls.vga"));
  ASSERT_FALSE(script.error) << script.error->line << ": " << script.error->reason;
  const host::IndexedImage scripted = vgascript::RunScript(pc, script.operations);
  // The same accesses cost the same time: up to the view, the script lacks only the
  // screen object's own CPU work.
  pc.Reset({});
  // Stops at the first retrace, where the script begins to set the view; waiting there would hide
  // the difference in time that is being measured.
  for (const Operation& op : script.operations) {
    if (op.kind == Operation::Kind::kRetrace) break;
    vgascript::Perform(pc, op);
  }
  const uint64_t script_ns = pc.Now();

  testing_support::ResetMachine(&host);
  screen::Screen.SetPalette(0, 4, kFourColours);
  for (const Pixel& p : kPixels) screen::Screen.PutPixel(p.x, p.y, p.colour);
  screen::Screen.CopyRect(8, 10, 16, 1, 100, 20);
  // Taken before SetView, to match the point where the loop above stopped.
  const uint64_t show_ns = pc.Now();
  screen::Screen.SetView(7, 3);
  const host::IndexedImage shown = vgascript::CaptureNextFrame(pc);

  // Init, ClearAll, SetPalette, eight PutPixel and CopyRect, which has two rows.
  const platform::Profile& cost = pc.profile();
  // The calls are 3 + 8 + 1 = 12. The values are unsigned, so a script slower than the calls gives
  // a huge difference and fails as well.
  EXPECT_EQ(show_ns - script_ns, 12 * cost.call_ns + 2 * cost.loop_ns);
  // The view's corner, and the block copied to (100, 20).
  EXPECT_EQ(shown.pixels[0], 3);
  // Source pixel (8, 10) is copied to (100, 20), which the view at (7, 3) shows at (93, 17).
  // Likewise (12, 11) goes to (104, 21) and is seen at (97, 18).
  EXPECT_EQ(shown.pixels[17 * kWidth + 93], 1);
  EXPECT_EQ(shown.pixels[18 * kWidth + 97], 2);
  ExpectSameFrame(scripted, shown);
}

// One bus access in the script's own words.
std::string ScriptLine(const platform::BusOp& op) {
  // The longest line, "write FFFF FF" with its newline, has 14 characters. Addresses are written
  // without 0x because the parser refuses the prefix.
  char line[32];
  switch (op.kind) {
    case platform::BusOp::Kind::kOut:
      std::snprintf(line, sizeof line, "out %X %02X\n", op.address, op.value);
      break;
    case platform::BusOp::Kind::kIn:
      std::snprintf(line, sizeof line, "in %X\n", op.address);
      break;
    case platform::BusOp::Kind::kRead:
      std::snprintf(line, sizeof line, "read %X\n", op.address);
      break;
    case platform::BusOp::Kind::kWrite:
      std::snprintf(line, sizeof line, "write %X %02X\n", op.address, op.value);
      break;
  }
  return line;
}

// Records the bus accesses of the screen calls as script text, runs that text from a fresh
// adapter, and expects the same port writes in the same order and the same frame.
TEST_F(ScriptAndScreenTest, TheScreenCallsReplayedFromTheirBusShowTheSameFrame) {
  std::vector<platform::BusOp> bus;
  std::string script;
  std::vector<std::pair<uint16_t, uint8_t>> show_port_writes;
  // Moves the accesses logged so far to the end of the script and empties the log. It has to run
  // before a BIOS line is appended, or that line would come ahead of accesses made earlier.
  const auto take_bus = [&] {
    for (const platform::BusOp& op : bus) {
      script += ScriptLine(op);
      if (op.kind == platform::BusOp::Kind::kOut) show_port_writes.emplace_back(op.address, op.value);
    }
    bus.clear();
  };
  pc.LogBus(&bus);
  // The BIOS calls do not reach the bus: they go into the script where they were made.
  script += "int10 0013 0 0 0\n";
  screen::Screen.Init(640);
  take_bus();
  screen::Screen.SetPalette(0, 4, kFourColours);
  // The same twelve values as kFourColours, in hexadecimal: 63 is 3F.
  script += "dac 0 4 00 00 00 3F 00 00 00 3F 00 00 00 3F\n";
  for (const Pixel& p : kPixels) screen::Screen.PutPixel(p.x, p.y, p.colour);
  // A copy downward, which runs from the last byte of each row to the first.
  screen::Screen.CopyRect(8, 10, 16, 1, 100, 20);
  screen::Screen.SetView(7, 3);
  take_bus();
  // Logging ends before the capture and the replay, so neither can add to the log, and pc keeps no
  // pointer to this local vector.
  pc.LogBus(nullptr);
  const host::IndexedImage shown = vgascript::CaptureNextFrame(pc);

  const vgascript::ParsedScript parsed = vgascript::ParseScript(script);
  ASSERT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->reason;
  vgascript::RunOptions options;
  std::vector<std::pair<uint16_t, uint8_t>> replay_port_writes;
  // The equality below also requires that the int10 and dac lines report no port writes of their
  // own, since the recorded list has none for them.
  options.on_port_write = [&](uint16_t port, uint8_t value) { replay_port_writes.emplace_back(port, value); };
  const host::IndexedImage replayed = vgascript::RunScript(pc, parsed.operations, options);

  EXPECT_EQ(replay_port_writes, show_port_writes);
  EXPECT_EQ(shown.pixels[17 * kWidth + 93], 1);
  ExpectSameFrame(replayed, shown);
}

// --- The program ---

constexpr const char* kProgram = "tools/vgascript/vgascript";

// The program runs in a process of its own, so the script is run again in this one to get the
// frame to compare with. ReadIndexedPng gives an empty string on success.
TEST(VgaScriptProgramTest, WritesTheFrameAsAnIndexedPngWithTheDacAsPalette) {
  const std::string out = testing_support::MakeTempDir("vgascript") + "/frame.png";
  const auto r = testing_support::RunProgram(kProgram, {kScriptDir + "dac_above_63.vga", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  host::IndexedImage png;
  ASSERT_EQ(host::ReadIndexedPng(out, &png), "");
  ExpectSameFrame(png, RunFile("dac_above_63.vga"));
}

// The trace is written in one form whatever the script's spelling: "out 3c4 2" comes back as "out
// 3C4 02". The int10, in, write and fill lines print nothing, and a port outside the VGA, 42h, is
// traced like the others.
TEST(VgaScriptProgramTest, TracePortsPrintsEachPortWriteAsAScriptLine) {
  const std::string dir = testing_support::MakeTempDir("vgascript");
  testing_support::WriteFileBytes(dir + "/s.vga",
                                  "int10 0013 0 0 0\nout 3c4 2\nout 3C5 0f\nin 3DA\n"
                                  "write 0 1\nfill 0 2 3\nout 42 b6\n");
  const auto traced = testing_support::RunProgram(kProgram, {dir + "/s.vga", "-o", dir + "/f.png", "--trace-ports"});
  ASSERT_EQ(traced.status, 0) << traced.err;
  EXPECT_EQ(traced.out, "out 3C4 02\nout 3C5 0F\nout 42 B6\n");
  const auto quiet = testing_support::RunProgram(kProgram, {dir + "/s.vga", "-o", dir + "/f.png"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
}

TEST(VgaScriptProgramTest, AMalformedLineOrABadOptionEndsWith64AndWritesNothing) {
  const std::string dir = testing_support::MakeTempDir("vgascript");
  const std::string script = dir + "/bad.vga", out = dir + "/f.png";
  testing_support::WriteFileBytes(script, "int10 0013 0 0 0\n# fine so far\nfill 0 FFFE\n");
  const auto bad_line = testing_support::RunProgram(kProgram, {script, "-o", out});
  EXPECT_EQ(bad_line.status, 64);
  EXPECT_EQ(bad_line.err, "vgascript: " + script + ":3: 'fill' takes OFFSET COUNT VALUE, got 2 numbers\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  // In turn: no output named, an unknown option, no script, and an unknown machine.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{script}, {script, "-o", out, "--frobnicate"}, {"-o", out},
        {script, "-o", out, "--machine", "z80"}}) {
    const auto bad_option = testing_support::RunProgram(kProgram, args);
    EXPECT_EQ(bad_option.status, 64) << bad_option.err;
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(bad_option.err.rfind("vgascript: ", 0), 0u) << bad_option.err;
  }
  EXPECT_EQ(testing_support::RunProgram(kProgram, {dir + "/missing.vga", "-o", out}).status, 66);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The script is valid, so the run gets as far as writing the PNG, where the missing folder makes
// it end with 73, the sysexits.h status for an output that cannot be created.
TEST(VgaScriptProgramTest, APngThatCannotBeWrittenEndsWith73) {
  const std::string dir = testing_support::MakeTempDir("vgascript");
  testing_support::WriteFileBytes(dir + "/s.vga", "frames 1\n");
  const auto r = testing_support::RunProgram(kProgram, {dir + "/s.vga", "-o", dir + "/no/such/dir/f.png"});
  EXPECT_EQ(r.status, 73);
  EXPECT_NE(r.err.find("no/such/dir/f.png"), std::string::npos) << r.err;
}

}  // namespace
