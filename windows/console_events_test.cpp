// Ctrl+C typed into quadshow's console, as a Windows user stops a run: the run ends with 255
// as on SIGINT elsewhere, its files finished; while the pictures of --pictures are made,
// lostool is ended at once and nothing is made. (Ctrl+Break takes the same way; Wine sends
// no CTRL_BREAK_EVENT to a console's processes, so it is not typed here.)
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";

bool ProcessEnded(const std::string& pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(pid));
  if (process == nullptr) return true;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

TEST(ConsoleEvents, EndTheRunWith255) {
  struct Case {
    const char* name;
    unsigned long event;
    bool making;  // typed while lostool makes the pictures, else during the show
  };
  const Case cases[] = {
      {"Ctrl+C during the show", CTRL_C_EVENT, false},
      {"Ctrl+C while the pictures are made", CTRL_C_EVENT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir("console-event");
    if (!c.making) {
      // No key ends the attract loop: only the event ends this run. The trace's temporary
      // appears once the run has begun.
      const auto r = testing_support::RunProgramAndType(
          "quadshow",
          {"--frontend", "headless", "--time", "12:00:00.00", "--dir", kPictures, "--keys", "", "--until",
           "8640000", "--trace", "t.jsonl"},
          dir, c.event, [&] { return !fs::is_empty(dir); });
      EXPECT_EQ(r.status, 255) << r.err;
      EXPECT_TRUE(ReadFileText(dir + "/t.jsonl").ends_with("\"event\":\"exit\",\"status\":255}\n"));
      continue;
    }
    // A lostool that would take a minute: ended at once, the show not begun, nothing made.
    const std::string program = testing_support::QuadshowWithSlowLostool();
    const std::string pid_file = fs::path(program).parent_path().string() + "/lostool.pid";
    const auto r = testing_support::RunProgramAndType(
        program, {"--frontend", "headless", "--pictures", kPictures + "/nutz.los", "--trace", "t.jsonl"}, dir,
        c.event, [&] { return fs::exists(pid_file); });
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_TRUE(fs::is_empty(dir));
    const std::string pid = ReadFileText(pid_file);
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(ProcessEnded(pid)) << "lostool still runs";
  }
}

}  // namespace
