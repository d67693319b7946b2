// The transitions in whole headless runs with the bundled pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/files/png.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RunQuadshow;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";

// The tests skip unless all four files are there.
bool HavePictures() {
  for (const char* name : {"schutz.los", "wirkungs.los", "sinn.los", "nutz.los"}) {
    if (!std::filesystem::exists(kPictures + "/" + name)) return false;
  }
  return true;
}

// One line of the trace: its event, time, and its fields as text.
struct TraceEvent {
  std::string event;
  double t = 0;
  std::map<std::string, std::string> fields;
  // Throws when the event lacks the key, so test the event's kind before asking for a field of
  // that kind.
  int Int(const std::string& key) const { return std::stoi(fields.at(key)); }
};

// Picks out "key":value pairs by pattern, without a full JSON parser. A line
// {"t":10.5,"event":"stage","step":14} gives t = 10.5 and event = stage, with step kept as the
// text 14. Each line needs a numeric t, or stod throws.
std::vector<TraceEvent> ReadTrace(const std::string& path) {
  static const std::regex field("\"([a-z_]+)\":(\"([^\"]*)\"|[-0-9.]+)");
  std::vector<TraceEvent> events;
  std::istringstream in(ReadFileText(path));
  for (std::string line; std::getline(in, line);) {
    TraceEvent e;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), field); it != std::sregex_iterator(); ++it) {
      // Group 3 is the inside of a quoted value, group 2 the whole value. Testing matched rather
      // than the length keeps an empty string empty instead of a pair of quotes.
      const std::string value = (*it)[3].matched ? (*it)[3].str() : (*it)[2].str();
      e.fields[(*it)[1]] = value;
    }
    e.event = e.fields["event"];
    e.t = std::stod(e.fields["t"]);
    events.push_back(std::move(e));
  }
  return events;
}

// Gives the first stage event with this step, or null. The pointer leads into trace, which must
// outlive it.
const TraceEvent* FindStage(const std::vector<TraceEvent>& trace, int step) {
  for (const TraceEvent& e : trace) {
    if (e.event == "stage" && e.Int("step") == step) return &e;
  }
  return nullptr;
}

// Arguments shared by the runs here. The trace goes to a fixed name in dir, so runs whose traces
// are to be kept apart need a directory each.
std::vector<std::string> Show(const std::string& dir, std::vector<std::string> extra) {
  std::vector<std::string> args = {"--frontend", "headless", "--time",  "12:00:00.00", "--dir",
                                   kPictures,    "--trace",  dir + "/trace.jsonl", "--until", "300"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(TransitionsEndToEnd, EverySlotLeavesTheLowerLeftQuadrantInViewForTheAttractLoop) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  // Indexed by slot - 1. Slots 3 and 5 share a name, so the slot number is checked as well as the
  // name.
  const char* opening[] = {"OpenColumnBlend",     "OpenCrossOutward",    "OpenSpiralOutward",
                           "OpenSpiralInward",    "OpenSpiralOutward",   "OpenFallingDiagonals",
                           "OpenRisingDiagonals", "OpenCrossInward",     "OpenHorizontalBands",
                           "OpenVerticalStrips"};
  const char* closing[] = {"CloseVerticalStrips", "CloseHorizontalBands", "CloseDiagonals",
                           "CloseRandomPixels"};
  for (int slot = 1; slot <= 10; ++slot) {
    SCOPED_TRACE("opening slot " + std::to_string(slot));
    // Cycles through the four closings while the openings run to ten: slot 5 closes with 1, slot
    // 10 with 2.
    const int close_slot = (slot - 1) % 4 + 1;
    const std::string dir = MakeTempDir("slot");
    const auto r = RunQuadshow(Show(dir, {"--machine", "fast", "--open", std::to_string(slot), "--close",
                                          std::to_string(close_slot)}));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto trace = ReadTrace(dir + "/trace.jsonl");
    const TraceEvent* view = nullptr;
    const TraceEvent* open = nullptr;
    const TraceEvent* close = nullptr;
    bool loop_started = false;
    for (const TraceEvent& e : trace) {
      if (e.event == "stage" && e.Int("step") == 14) loop_started = true;
      // Overwritten until step 14 begins, so view ends as the last one set before the attract
      // loop.
      if (!loop_started && e.event == "view") view = &e;
      if (e.event == "open") open = &e;
      if (e.event == "close") close = &e;
    }
    // Must be fatal, as the pointers are used below.
    ASSERT_TRUE(loop_started && view && open && close);
    EXPECT_EQ(view->Int("x"), 0);
    // Quadrants are 320 x 200, so x 0 and y 200 is the corner of the lower left one.
    EXPECT_EQ(view->Int("y"), 200);
    EXPECT_GT(view->t, open->t) << "the view was set before the transition";
    EXPECT_EQ(open->Int("slot"), slot);
    EXPECT_EQ(open->fields.at("name"), opening[slot - 1]);
    EXPECT_EQ(close->Int("slot"), close_slot);
    EXPECT_EQ(close->fields.at("name"), closing[close_slot - 1]);
  }
}

// Columns of the upper-left quadrant in which two dumps differ.
std::vector<int> ChangedColumns(const std::string& before_png, const std::string& after_png) {
  host::IndexedImage before, after;
  EXPECT_EQ(host::ReadIndexedPng(before_png, &before), "");
  EXPECT_EQ(host::ReadIndexedPng(after_png, &after), "");
  std::vector<int> columns;
  if (before.width != 640 || after.width != 640) return columns;
  for (int x = 0; x < 320; ++x) {
    for (int y = 0; y < 200; ++y) {
      if (before.pixels[y * 640 + x] != after.pixels[y * 640 + x]) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

// Keys that the column blend sees wait on for the attract loop, which handles the first of
// them at the end of its first pass.
struct EarlyKeyCase {
  const char* name;
  const char* keys;
  bool only_first_pair;  // the key ended the second pause and waits before the blend begins
};

class ColumnBlendKey : public ::testing::TestWithParam<EarlyKeyCase> {};

// A first run without keys measures the whole blend, from step 13 to step 14. The second run adds
// the key and must take less than half that time, then handle the key between the start of the
// loop and the closing at step 15.
TEST_P(ColumnBlendKey, StopsTheBlendEarlyAndIsHandledAfterTheFirstPass) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string full_dir = MakeTempDir("blend");
  ASSERT_EQ(RunQuadshow(Show(full_dir, {"--open", "1"})).status, 0);
  const auto full = ReadTrace(full_dir + "/trace.jsonl");
  const double full_s = FindStage(full, 14)->t - FindStage(full, 13)->t;

  const std::string dir = MakeTempDir("blend_key");
  const auto r = RunQuadshow(Show(dir, {"--open", "1", "--keys", GetParam().keys, "--dump", dir}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto trace = ReadTrace(dir + "/trace.jsonl");
  const TraceEvent* opening = FindStage(trace, 13);
  const TraceEvent* loop = FindStage(trace, 14);
  const TraceEvent* closing = FindStage(trace, 15);
  ASSERT_TRUE(opening && loop && closing);
  EXPECT_LT(loop->t - opening->t, full_s / 2);
  if (GetParam().only_first_pair) {
    // The pause lasts 15 two-tick waits, about 0.8 s, when no key cuts it short.
    EXPECT_LT(FindStage(trace, 10)->t - FindStage(trace, 9)->t, 0.3);
  }

  std::vector<const TraceEvent*> keys;
  for (const TraceEvent& e : trace) {
    if (e.event == "key") keys.push_back(&e);
  }
  // Exactly one key event shows that the key which stopped the blend was neither lost nor handled
  // twice.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]->Int("code"), 'x');
  EXPECT_GT(keys[0]->t, loop->t);
  EXPECT_LT(keys[0]->t, closing->t);

  const std::vector<int> changed = ChangedColumns(dir + "/pictures.png", dir + "/opening.png");
  if (GetParam().only_first_pair) {
    // The first pair lies symmetrically in the quadrant: 1 + 318 = 319, the last column.
    EXPECT_EQ(changed, (std::vector<int>{1, 318}));
  } else {
    // A key 0.2 s into the blend must let it get beyond the first pair but not through all 320
    // columns.
    EXPECT_GT(changed.size(), 2u);
    EXPECT_LT(changed.size(), 320u);
  }
}

// The names become parts of the test names, so they must be unique and hold no spaces or
// punctuation.
const EarlyKeyCase kEarlyKeyCases[] = {
    {"KeyEndingTheSecondPause", "@9+0.1:x", true},
    {"KeyDuringTheBlend", "@13+0.2:x", false},
};

INSTANTIATE_TEST_SUITE_P(TransitionsEndToEnd, ColumnBlendKey, ::testing::ValuesIn(kEarlyKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
