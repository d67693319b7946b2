// The quadshow program run headless, as scripts and people run it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "host/run/options.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RunQuadshow;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";

bool HavePictures() { return std::filesystem::exists(kPictures + "/nutz.los"); }

TEST(Headless, BadOptionsEndWith64AndOneLine) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--nonsense"}, {"--machine", "386"}, {"--time", "25:00:00.00"},
        {"--time", "noon"}, {"--keys", "1:Nope"}, {"--open", "11"}, {"--close", "0"},
        {"--frontend", "paper"}, {"--until", "-1"}, {"--until", "10000000001"}, {"--until", "1e3"},
        {"--seed", "x"}, {"extra"}, {"--look", "vga"}, {"--scaling", "big"}, {"--look", "crt", "--record", "show.gif"}}) {
    const auto r = RunQuadshow(args);
    EXPECT_EQ(r.status, 64) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    ASSERT_FALSE(r.err.empty()) << args[0];
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.err.rfind("quadshow: ", 0), 0u) << r.err;
  }
}

TEST(Headless, LimitTakesAnyVirtualTimeUpToTheLongest) {
  struct Case {
    const char* until;
    uint64_t ns;
  };
  for (const Case& c : {Case{"0", 0}, Case{"30", 30000000000}, Case{"2.5", 2500000000},
                        Case{"108000", 108000000000000},  // 30 hours
                        Case{"10000000000", 10000000000000000000u}}) {
    const char* argv[] = {"quadshow", "--until", c.until};
    host::Options o;
    ASSERT_EQ(host::ParseOptions(3, argv, &o), -1) << c.until;
    EXPECT_EQ(o.until_ns, c.ns) << c.until;
  }
}

TEST(Headless, ThePresentationIsParsedIntoItsOneSetting) {
  struct Case {
    std::vector<const char*> args;
    host::Presentation want;
  };
  const Case cases[] = {
      {{}, {}},
      {{"--scale", "3", "--no-aspect", "--fullscreen"}, {3, false, true, host::Scaling::kAuto, host::Look::kPlain}},
      {{"--scaling", "sharp", "--look", "crt"}, {0, true, false, host::Scaling::kSharp, host::Look::kCrt}},
      {{"--scaling", "integer"}, {0, true, false, host::Scaling::kInteger, host::Look::kPlain}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"quadshow"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    host::Options o;
    ASSERT_EQ(host::ParseOptions(static_cast<int>(argv.size()), argv.data(), &o), -1);
    EXPECT_EQ(o.presentation, c.want) << (c.args.empty() ? "defaults" : c.args[0]);
  }
}

TEST(Headless, DumpFolderIsMadeAndAnUnwritableOneIsABadOption) {
  const std::string dir = MakeTempDir("dumps") + "/new/folder";
  const std::string empty = MakeTempDir("nopictures");
  EXPECT_EQ(RunQuadshow({"--frontend", "headless", "--dump", dir, "--dir", empty}, empty).status, 2);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  testing_support::WriteFileBytes(empty + "/file", "x");
  const auto r = RunQuadshow({"--frontend", "headless", "--dump", empty + "/file/sub"}, empty);
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("--dump"), std::string::npos);
  const auto t = RunQuadshow({"--frontend", "headless", "--trace", empty + "/file/t.jsonl"}, empty);
  EXPECT_EQ(t.status, 64);
  EXPECT_NE(t.err.find("--trace"), std::string::npos);
}

TEST(Headless, HelpAndVersion) {
  const auto help = RunQuadshow({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--dir", "--frontend", "--machine", "--time", "--seed", "--open", "--close",
                             "--keys", "--until", "--trace", "--dump", "--record", "--record-scale",
                             "--record-aspect", "--record-fps", "--record-subtitles", "--audio", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  // The closing text tells the keys: the show's, that others end it and when it reads them,
  // the window's help key and the terminal's prefix.
  for (const char* told : {"$ B C D S T", "any other key", "at the end of a pass", "F12", "Ctrl+F5", "Ctrl+] p"}) {
    EXPECT_NE(help.out.find(told), std::string::npos) << told;
  }
  const auto version = RunQuadshow({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quadshow ", 0), 0u);
}

// Without --dir, a folder without pictures plays the bundled ones beside the program; a
// folder given plays as the show plays it, and a missing picture ends it with its error.
TEST(Headless, EmptyFolderPlaysTheBundledPicturesAndAGivenOneFailsAsTheShowFails) {
  const std::string empty = MakeTempDir("empty");
  const std::string bundled = std::filesystem::canonical(std::string(QUADSHOW_BINARY_DIR) + "/pictures").string();
  const std::string hint = "; the bundled pictures are in " + bundled + ": quadshow --dir " + bundled + "\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  for (const Case& c : {
           Case{{}, 0, "\n  Grebenfloh 1996 - danke schoen!\n",
                "quadshow: no pictures in the current directory: playing the bundled ones in " + bundled + "\n"},
           Case{{"--dir", empty}, 2, "Runtime error 002 at 0002:0F1A.\n",
                "quadshow: schutz.los is missing in " + empty + hint},
           Case{{"--dir", empty + "/gone"}, 3, "Runtime error 003 at 0002:0F1A.\n",
                "quadshow: schutz.los is missing: the folder " + empty + "/gone does not exist" + hint},
       }) {
    std::vector<std::string> args = {"--frontend", "headless", "--time", "12:00:00.00"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunQuadshow(args, empty);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Headless, SameInputsGiveTheSameTraceAndDumps) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  std::string traces[2];
  std::string dumps[2];
  for (int i = 0; i < 2; ++i) {
    dumps[i] = MakeTempDir("dump");
    const auto r = RunQuadshow({"--frontend", "headless", "--time", "12:00:00.00", "--dir", kPictures,
                                "--trace", dumps[i] + "/trace.jsonl", "--dump", dumps[i]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n  Grebenfloh 1996 - danke schoen!\n");
    traces[i] = ReadFileText(dumps[i] + "/trace.jsonl");
  }
  EXPECT_EQ(traces[0], traces[1]);
  EXPECT_NE(traces[0].find("\"event\":\"exit\",\"status\":0"), std::string::npos);
  for (const char* png : {"pictures.png", "opening.png", "loop.png", "closing.png", "cleared.png"}) {
    const std::string a = ReadFileText(dumps[0] + "/" + png), b = ReadFileText(dumps[1] + "/" + png);
    EXPECT_FALSE(a.empty()) << png;
    EXPECT_EQ(a, b) << png;
  }
}

TEST(Headless, PeakResidentSizeStaysUnder16MB) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  // GNU time forks the run from a small process of its own, so the figure is the run's alone.
  if (!std::filesystem::exists("/usr/bin/time")) GTEST_SKIP() << "no /usr/bin/time";
  const std::string dir = MakeTempDir("rss");
  const auto r = testing_support::RunProgram(
      "/usr/bin/time", {"-f", "%M", "-o", dir + "/kb", std::string(QUADSHOW_BINARY_DIR) + "/quadshow",
                        "--frontend", "headless", "--time", "12:00:00.00", "--dir", kPictures});
  ASSERT_EQ(r.status, 0) << r.err;
  const long kb = std::stol(ReadFileText(dir + "/kb"));
  EXPECT_GT(kb, 0);
  EXPECT_LT(kb, 16 * 1024);
}

TEST(Headless, TraceShowsTheStepsAndTheLimitEndsTheRun) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string dir = MakeTempDir("until");
  // No key ends the attract loop here: the virtual time limit does, with 255.
  const auto r = RunQuadshow({"--frontend", "headless", "--time", "12:00:00.00", "--dir", kPictures,
                              "--keys", "", "--until", "30", "--trace", dir + "/t.jsonl"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  const std::string trace = ReadFileText(dir + "/t.jsonl");
  size_t at = 0;
  for (int step = 1; step <= 14; ++step) {
    at = trace.find("\"event\":\"stage\",\"step\":" + std::to_string(step) + "}", at);
    ASSERT_NE(at, std::string::npos) << "step " << step;
  }
  EXPECT_EQ(trace.find("\"step\":15}"), std::string::npos);
  EXPECT_NE(trace.find("{\"t\":30.000000,\"event\":\"exit\",\"status\":255}"), std::string::npos) << "ends at 30 s";
}

// The virtual time of the first trace event after `from` whose text holds `what`, or -1.
double EventTime(const std::string& trace, const std::string& what, size_t from = 0) {
  const size_t at = trace.find(what, from);
  if (at == std::string::npos) return -1;
  const size_t line = trace.rfind("{\"t\":", at);
  return std::stod(trace.substr(line + 5));
}

// A scripted key reaches the keyboard at its own virtual time, not at the next frame: a key
// due just before the attract loop's first key test is read by that test, one due just after
// it by the next pass's. The run file holds the key's time as it was asked for.
TEST(Headless, AScriptedKeyReachesTheKeyboardAtItsOwnTime) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string dir = MakeTempDir("key-time");
  const std::vector<std::string> run = {"--frontend", "headless", "--time", "12:00:00.00", "--seed", "1",
                                        "--dir", kPictures, "--until", "25", "--trace", dir + "/t.jsonl"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), run.begin(), run.end());
    return RunQuadshow(more);
  };
  // The first pass ends with the counter's text and then tests for a key.
  ASSERT_EQ(with({"--keys", ""}).status, 255);
  const std::string plain = ReadFileText(dir + "/t.jsonl");
  const double pass_end = EventTime(plain, "\"counter\",\"text\":\"014\"");
  const double second_pass_end = EventTime(plain, "\"counter\",\"text\":\"017\"");
  ASSERT_GT(pass_end, 0);
  ASSERT_GT(second_pass_end, pass_end);
  const struct {
    double before_s;  // the key's time before the first pass's counter
    bool first_pass;
  } cases[] = {{0.001, true}, {0.0142, true}, {4, true}, {-0.0001, false}};
  for (const auto& c : cases) {
    char when[32];
    std::snprintf(when, sizeof when, "%.6f", pass_end - c.before_s);
    const auto r = with({"--keys", std::string(when) + ":x", "--save-keys", dir + "/run.keys"});
    ASSERT_EQ(r.status, 0) << when << ": " << r.err;  // "x" ends the show when read
    const double read = EventTime(ReadFileText(dir + "/t.jsonl"), "\"event\":\"key\"");
    if (c.first_pass) {
      EXPECT_GE(read, pass_end) << when;
      EXPECT_LT(read, pass_end + 0.001) << when;
    } else {
      EXPECT_GE(read, second_pass_end) << when;
    }
  }
  // A key anchored to a step is saved at the time it was asked for, not at a frame's.
  ASSERT_EQ(with({"--keys", "@14+1:B @14+1.5:x", "--save-keys", dir + "/run.keys"}).status, 0);
  const std::string saved = ReadFileText(dir + "/run.keys");
  EXPECT_NE(saved.find("\nkeys @14+1:B\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\nkeys @14+1.5:x\n"), std::string::npos) << saved;
}

// --until ends the run at its time exactly, not at the frame after it: the trace's end, the
// run file and the recorded sound all stop there.
TEST(Headless, UntilEndsTheRunAtItsTimeExactly) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string dir = MakeTempDir("until-exact");
  for (const char* until : {"0.000001", "11.5", "20.212816"}) {
    const auto r = RunQuadshow({"--frontend", "headless", "--time", "12:00:00.00", "--seed", "1", "--dir", kPictures,
                                "--keys", "", "--until", until, "--trace", dir + "/t.jsonl", "--save-keys",
                                dir + "/run.keys", "--audio", dir + "/s.wav"});
    EXPECT_EQ(r.status, 255) << until << ": " << r.err;
    const std::string trace = ReadFileText(dir + "/t.jsonl");
    const std::string last = trace.substr(trace.rfind("{\"t\":"));
    char want[96];
    std::snprintf(want, sizeof want, "{\"t\":%.6f,\"event\":\"exit\",\"status\":255}\n", std::stod(until));
    EXPECT_EQ(last, want) << until;
    const std::string saved = ReadFileText(dir + "/run.keys");
    EXPECT_NE(saved.find("\nuntil " + std::string(until) + "\n"), std::string::npos) << saved;
    // 48,000 samples a second of 2 bytes, after the 44-byte header.
    const auto samples = static_cast<uintmax_t>(std::llround(std::stod(until) * 48000));
    EXPECT_EQ(std::filesystem::file_size(dir + "/s.wav"), 44 + 2 * samples) << until;
  }
}

TEST(Headless, SigintEndsTheRunWith255AndFinishesTheTrace) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string dir = MakeTempDir("sigint");
  // No key ends the attract loop: only the signal ends this run.
  const std::string command = "cd " + dir + " && exec " + std::string(QUADSHOW_BINARY_DIR) +
                              "/quadshow --frontend headless --time 12:00:00.00 --dir " + kPictures +
                              " --keys '' --until 86400 --trace t.jsonl & pid=$!; sleep 0.5; kill -INT $pid; wait $pid; echo $?";
  const auto r = testing_support::RunProgram("/bin/sh", {"-c", command});
  EXPECT_EQ(r.out, "255\n") << r.err;
  const std::string trace = ReadFileText(dir + "/t.jsonl");
  EXPECT_NE(trace.find("\"event\":\"exit\",\"status\":255}\n"), std::string::npos);
}

// A signal while the pictures of --pictures are made (a lostool that takes a minute) stops
// lostool at once: 255, nothing made, the show not begun.
TEST(Headless, ASignalWhileThePicturesAreMadeStopsAtOnceAndMakesNothing) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string dir = MakeTempDir("sigterm-making");
  const std::string program = testing_support::QuadshowWithSlowLostool();
  const std::string command = "cd " + dir + " && exec " + program + " --frontend headless --pictures " + kPictures +
                              "/nutz.los --trace t.jsonl & pid=$!; sleep 0.5; kill -TERM $pid; wait $pid; echo $?";
  const auto start = std::chrono::steady_clock::now();
  const auto r = testing_support::RunProgram("/bin/sh", {"-c", command});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(r.out, "255\n") << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(Headless, CtrlBreakEndsWith255AndCaretC) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const auto r = RunQuadshow({"--frontend", "headless", "--time", "12:00:00.00", "--dir", kPictures,
                              "--machine", "fast", "--keys", "@14+1:Ctrl+Break"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "^C\n");
}

}  // namespace
