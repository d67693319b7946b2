// The run-time services: keyboard, time of day, speaker, random source, files and the
// run-time error stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "platform/machine.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using testing_support::MachineTest;

// Runs f and turns the ProgramEnd exception, by which a program stop reaches the caller, into its
// status. A result of -1 means f returned normally, and the case tables below use that value for
// "opens". Other exception types pass through and fail the test.
int EndStatus(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramEnd& e) {
    return e.status;
  }
  return -1;
}

// Two pushed strokes give three reads, because a stroke whose character is 0 is delivered in two
// halves: first the 0, then the scan code 0x48. KeyPressed must stay true between the halves, or a
// program that tests before each read would lose the scan code.
TEST_F(MachineTest, ExtendedKeyReadsAsZeroThenItsScanCode) {
  pc.keyboard().Push({0, 0x48});
  pc.keyboard().Push({'B', 0x30});
  EXPECT_TRUE(pc.KeyPressed());
  EXPECT_EQ(pc.ReadKey(), 0);
  EXPECT_TRUE(pc.KeyPressed()) << "the scan code waits";
  EXPECT_EQ(pc.ReadKey(), 0x48);
  EXPECT_EQ(pc.ReadKey(), 'B');
  EXPECT_FALSE(pc.KeyPressed());
  // The host gets one key event for each ReadKey, not for each stroke, so the extended key
  // accounts for two of the three.
  const auto keys = host.Events(Event::Kind::kKey);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].a, 0x48);
}

// Clock events: keys as keyboard interrupts at their own times, beside the frame events.
class ClockLog : public testing_support::RecordingHost {
 public:
  void OnFrame(uint64_t t_ns, const FrameSource* frame) override {
    RecordingHost::OnFrame(t_ns, frame);
    log.push_back("frame " + std::to_string(t_ns));
  }
  // Records the machine's clock and the number of buffered keys at the moment of the call, so the
  // log shows that a key is already in the buffer, and the clock stands at the event's own time,
  // when the host hears of it.
  void OnClockEvent(uint64_t t_ns, const ClockEvent& e) override {
    log.push_back("event " + std::to_string(e.tag) + " " + std::to_string(t_ns) + " now " +
                  std::to_string(pc.Now()) + " keys " + std::to_string(pc.keyboard().Count()));
  }
  std::vector<std::string> log;
};

TEST(ClockEvents, ComeAtTheirTimesAfterTheFrameEventsOfThatTimeInTheOrderScheduled) {
  ClockLog host;
  testing_support::ResetMachine(&host, false);
  // The next frame's start is the interesting moment, as a frame event and two scheduled events
  // all fall on it.
  const uint64_t frame = Machine::FrameStartNs(pc.frame_index() + 1);
  // Scheduled first although it is due later than tags 1 and 2, so the log can only come out right
  // if events are ordered by time first and by order of scheduling second.
  pc.Schedule(frame + 1000, {.kind = ClockEvent::Kind::kHost, .tag = 3});
  pc.Schedule(frame, {.kind = ClockEvent::Kind::kKey, .stroke = {'a', 0}, .tag = 1});
  pc.Schedule(frame, {.kind = ClockEvent::Kind::kKey, .stroke = {'b', 0}, .tag = 2});
  pc.Schedule(frame + 5000, {.kind = ClockEvent::Kind::kKey, .stroke = {'c', 0}, .tag = 4});
  // Tag 4 is due at frame + 5000. The loop below runs to at least frame + 1,000,000, so the event
  // would have shown up had it stayed in the queue.
  pc.Unschedule(4);
  // Drops whatever was logged before the run, leaving just the events that the loop brings about.
  host.log.clear();
  while (pc.Now() < frame + 1'000'000) pc.Spend(333'333);  // accesses that pass the times
  const std::string f = std::to_string(frame);
  // Each Spend covers 333,333 ns, far more than the 1000 ns between these events, yet "now" equals
  // each event's exact time. The clock therefore stops at every due event on its way instead of
  // delivering them after the whole step.
  EXPECT_EQ(host.log, (std::vector<std::string>{"frame " + f, "event 1 " + f + " now " + f + " keys 1",
                                                "event 2 " + f + " now " + f + " keys 2",
                                                "event 3 " + std::to_string(frame + 1000) + " now " +
                                                    std::to_string(frame + 1000) + " keys 2"}));
  EXPECT_EQ(pc.Scheduled(), 0u);
  EXPECT_EQ(pc.ReadKey(), 'a');
  EXPECT_EQ(pc.ReadKey(), 'b');
  EXPECT_FALSE(pc.KeyPressed()) << "the key unscheduled never came";
  // The host is a local object while the machine lives on between tests, so it has to be detached
  // before it is destroyed.
  pc.Attach(nullptr);
}

TEST_F(MachineTest, AKeyDueBeforeAKeyTestIsSeenByIt) {
  const uint64_t due = pc.Now() + 1'000'000;  // far from any frame's start
  pc.Schedule(due, {.kind = ClockEvent::Kind::kKey, .stroke = {'x', 0x2D}});
  // The empty body is enough because KeyPressed itself spends time on the virtual clock. With a
  // free key test the due time would never arrive and the loop would not end.
  while (!pc.KeyPressed()) {
  }
  EXPECT_GE(pc.Now(), due);
  // The clock may pass the due time by less than one key test: the very test during which the key
  // falls due must already report it.
  EXPECT_LT(pc.Now(), due + pc.profile().key_test_ns) << "the first test after its time sees it";
  EXPECT_EQ(pc.ReadKey(), 'x');
  // The buffer is empty here, so ReadKey has to wait, and the wait itself must carry the clock to
  // the break 10 ns ahead.
  pc.Schedule(pc.Now() + 10, {.kind = ClockEvent::Kind::kBreak});
  EXPECT_EQ(EndStatus([] { pc.ReadKey(); }), 255) << "Ctrl+Break as an interrupt, read while waiting";
}

// The buffer holds 15 strokes. Of 'a' to 'p' the last one, 'p', is lost, so a full buffer refuses
// the newest key and does not overwrite the oldest.
TEST_F(MachineTest, SixteenthKeystrokeIsDropped) {
  for (int i = 0; i < 16; ++i) pc.keyboard().Push({static_cast<uint8_t>('a' + i), 0});
  std::string read;
  while (pc.KeyPressed()) read += static_cast<char>(pc.ReadKey());
  EXPECT_EQ(read, "abcdefghijklmno");
}

// A break does not act when it is pushed: KeyPressed still answers true, and the stop comes from
// the next ReadKey. That read ends the program instead of returning the 'x' typed earlier, prints
// ^C and reports 255 to the host as the exit status.
TEST_F(MachineTest, CtrlBreakEndsWith255AtTheNextKeyRead) {
  pc.keyboard().Push({'x', 0x2D});
  pc.keyboard().PushBreak();
  EXPECT_TRUE(pc.KeyPressed());
  EXPECT_EQ(EndStatus([] { pc.ReadKey(); }), 255);
  EXPECT_EQ(host.console, std::vector<std::string>{"^C"});
  EXPECT_FALSE(pc.keyboard().Waiting()) << "the buffer was emptied";
  ASSERT_FALSE(host.Events(Event::Kind::kExit).empty());
  EXPECT_EQ(host.Events(Event::Kind::kExit).back().a, 255);
}

// A tick lasts 65536 / 1193182 s, about 5.49 hundredths, so successive readings differ by 5 or by
// 6 and both must occur. The loop ends because each GetTime moves the clock forward.
TEST_F(MachineTest, HundredthsChangeOnEveryTickByFiveOrSix) {
  TimeOfDay last = pc.GetTime();
  EXPECT_EQ(last, (TimeOfDay{12, 0, 0, 1})) << "the first tick at or after 12:00:00.00";
  std::map<int, int> steps;
  int changes = 0;
  while (changes < 400) {
    const TimeOfDay t = pc.GetTime();
    if (t == last) continue;
    ++changes;
    // Hours can be left out of the difference: the run starts at 12:00 and covers about 22 s, so
    // the hour does not change.
    const int a = ((last.minutes * 60 + last.seconds) * 100 + last.hundredths);
    const int b = ((t.minutes * 60 + t.seconds) * 100 + t.hundredths);
    ++steps[b - a];
    last = t;
  }
  EXPECT_EQ(steps.size(), 2u);
  EXPECT_GT(steps[5], 0);
  EXPECT_GT(steps[6], 0);
  // 400 ticks of 65536 / 1193182 s.
  EXPECT_NEAR(pc.Now() / 1e9, 400 * 65536.0 / 1193182.0, 0.001);
}

// A start time is rounded up to the first tick at or after it, so 12:00:00.03 reads as .06. The
// exception is 23:59:59.99, which lies after the day's last tick: it reads as that tick, .85, and
// does not move on to midnight.
TEST(TimerTicks, StartTimeAndMidnight) {
  struct Case {
    TimeOfDay start;
    TimeOfDay first_reading;
  };
  for (const Case& c : {Case{{0, 0, 0, 0}, {0, 0, 0, 0}}, Case{{12, 0, 0, 3}, {12, 0, 0, 6}},
                        Case{{23, 59, 59, 99}, {23, 59, 59, 85}}}) {
    TimerTicks t;
    t.SetStart(c.start);
    EXPECT_EQ(t.At(0), c.first_reading);
  }
  TimerTicks t;
  // This start is the last tick but one of the day, so two further ticks cross midnight.
  t.SetStart({23, 59, 59, 80});
  EXPECT_EQ(t.At(0), (TimeOfDay{23, 59, 59, 80}));
  EXPECT_EQ(t.At(TimerTicks::TickStartNs(1)), (TimeOfDay{23, 59, 59, 85}));
  EXPECT_EQ(t.At(TimerTicks::TickStartNs(2)), (TimeOfDay{0, 0, 0, 0})) << "midnight wraps";
}

// A show left running for years: frames stay 359,200 dots (14,268,123.1 ns) apart and the
// time of day goes on wrapping at midnight, up to the longest run a limit can ask for.
TEST(VirtualClock, FramesAndTimeOfDayHoldForCenturies) {
  // One frame is 359,200 dots of 40000 / 1007 ns each, which is the 25.175 MHz dot clock written
  // as a fraction.
  constexpr double kFrameNs = 359200.0 * 40000.0 / 1007.0;
  for (const uint64_t days : {uint64_t{0}, uint64_t{211}, uint64_t{213}, uint64_t{365 * 100},
                              uint64_t{115740}}) {  // 115,740 days: 10^10 s
    // 115,740 days are about 10^19 ns. That fits an unsigned 64-bit count but exceeds a signed
    // one, so times in nanoseconds must stay uint64_t throughout.
    const uint64_t frame = static_cast<uint64_t>(days * 86400e9 / kFrameNs);
    const uint64_t start = Machine::FrameStartNs(frame);
    // The tolerance grows with the time because a double cannot hold every nanosecond count of
    // this size. The extra 1 covers rounding to whole nanoseconds near zero.
    EXPECT_NEAR(static_cast<double>(start), frame * kFrameNs, 1e-12 * frame * kFrameNs + 1) << days;
    const uint64_t next = Machine::FrameStartNs(frame + 1);
    // Frame starts are whole nanoseconds while the true spacing has a fraction, so neighbouring
    // starts differ by one of two values. An error that piled up over the frames would show in the
    // check above.
    EXPECT_TRUE(next - start == 14268123 || next - start == 14268124) << days << ": " << next - start;
    EXPECT_LT(Machine::RetraceStartNs(frame), Machine::RetraceEndNs(frame)) << days;
    EXPECT_LT(Machine::RetraceEndNs(frame), next) << days;

    TimerTicks t;
    t.SetStart({0, 0, 0, 0});
    // Five ticks past some midnight, whatever the day: 5 x 5.49 = 27.46 hundredths, which reads as
    // .27.
    const uint64_t tick = days * TimerTicks::kTicksPerDay + 5;
    EXPECT_EQ(t.TicksAt(TimerTicks::TickStartNs(tick)), 5u) << days;
    EXPECT_EQ(t.At(TimerTicks::TickStartNs(tick)), (TimeOfDay{0, 0, 0, 27})) << days;
  }
}

// The divisor is a whole-number quotient and must fit the timer's 16 bits. For 20 Hz it is 1193181
// / 20 = 59659, while 18 Hz would need 66287, so that call is ignored and the 40 Hz tone goes on.
TEST_F(MachineTest, ToneProgramsTheTimerAndGatesTheSpeaker) {
  pc.Sound(20);
  EXPECT_EQ(pc.speaker(), (SpeakerState{true, 1193181 / 20}));
  pc.NoSound();
  EXPECT_FALSE(pc.speaker().on);
  pc.Sound(40);
  pc.Sound(18);  // too low: changes nothing
  EXPECT_EQ(pc.speaker(), (SpeakerState{true, 1193181 / 40}));
  pc.NoSound();
  // Four events for five calls: the rejected tone does not reach the host, and NoSound is reported
  // as tone 0.
  ASSERT_EQ(host.speaker.size(), 4u);
  std::vector<int> tones;
  for (const auto& e : host.Events(Event::Kind::kTone)) tones.push_back(e.a);
  EXPECT_EQ(tones, (std::vector<int>{20, 0, 40, 0}));
}

TEST(Random, BoundedDrawsAreUniform) {
  Random r;
  r.Seed(12345);
  std::array<int, 10> counts{};
  constexpr int kDraws = 100000;
  for (int i = 0; i < kDraws; ++i) ++counts[r.Below(10)];
  // Each count is binomial(100000, 0.1): sd about 95; 5 sd is a bound no fair source misses.
  for (int c : counts) EXPECT_NEAR(c, kDraws / 10, 475);
  // Two separate generators with one seed must agree draw for draw, which shows that the sequence
  // depends on the object's own state alone.
  Random a, b;
  a.Seed(7);
  b.Seed(7);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.Below(1000), b.Below(1000));
}

TEST_F(MachineTest, RandomizeSeedsFromTheTimeOfDay) {
  pc.Randomize();
  const uint16_t first = pc.RandomBelow(60000);
  // The reset puts the virtual clock back to its starting time, so the second Randomize meets the
  // same time of day as the first.
  testing_support::ResetMachine(&host);
  pc.Randomize();
  EXPECT_EQ(pc.RandomBelow(60000), first) << "the same time of day gives the same sequence";
}

// The error number is printed in decimal with at least three digits and the address as two
// four-digit hexadecimal halves, while the exit status is the plain number.
TEST_F(MachineTest, RuntimeErrorLineAndStatus) {
  EXPECT_EQ(EndStatus([] { pc.RuntimeError(2, {0x0002, 0x0A1F}); }), 2);
  EXPECT_EQ(host.console, std::vector<std::string>{"Runtime error 002 at 0002:0A1F."});
  host.console.clear();
  EXPECT_EQ(EndStatus([] { pc.RuntimeError(106, {0x0000, 0x0000}); }), 106);
  EXPECT_EQ(host.console, std::vector<std::string>{"Runtime error 106 at 0000:0000."});
}

TEST_F(MachineTest, FileOpenErrorsAreDosCodes) {
  const std::string dir = testing_support::MakeTempDir("dos");
  testing_support::WriteFileBytes(dir + "/Picture.LOS", "abc");
  std::filesystem::create_directory(dir + "/folder");
  struct Case {
    std::string directory;
    std::string name;
    int status;  // -1: opens
  };
  const Case cases[] = {
      {dir, "picture.los", -1},  // DOS names know no case
      {dir, "missing.los", 2},
      {dir, "folder", 5},
      {dir, "../picture.los", 2},
      {dir + "/nowhere", "picture.los", 3},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh machine whose file directory is the case's own, so handles and
    // console lines do not carry over.
    testing_support::ResetMachine(&host, false, "486", c.directory);
    const int status = EndStatus([&] {
      const int h = pc.OpenFile(c.name, OpenMode::kReadOnly, {2, 0x10});
      uint8_t buf[8];
      // Asking for 8 bytes of a 3-byte file is a short read, not an error. When the open fails,
      // ProgramEnd leaves the lambda before this line.
      EXPECT_EQ(pc.ReadFile(h, buf, 8, {2, 0x20}), 3u);
      pc.CloseFile(h, {2, 0x30});
    });
    EXPECT_EQ(status, c.status) << c.directory << " " << c.name;
  }
  testing_support::ResetMachine(&host, false, "486", dir);
  // The handles are deliberately not closed. One of the sixteen opens has to run out of handles
  // and stop with 4, though the status alone does not tell which.
  EXPECT_EQ(EndStatus([] {
              for (int i = 0; i < 16; ++i) pc.OpenFile("picture.los", OpenMode::kReadOnly, {2, 0x10});
            }),
            4);
}

TEST_F(MachineTest, ReadOnlyFileOpensForReading) {
  const std::string dir = testing_support::MakeTempDir("ro");
  testing_support::WriteFileBytes(dir + "/p.los", "x");
  testing_support::MakeReadOnly(dir + "/p.los");
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  // Needs a name so that it lives until the end of the test; an unnamed temporary would be gone
  // after this statement.
  const testing_support::WithoutFileOverride as_a_user;
  // Wine run by root maps the read-only attribute onto permissions that root overrides.
  if (std::ofstream(dir + "/p.los", std::ios::app)) GTEST_SKIP() << "this user may write read-only files";
  testing_support::ResetMachine(&host, false, "486", dir);
  // The mode decides the outcome: asking for write access to a read-only file stops with 5, while
  // the same file opens and closes normally for reading.
  EXPECT_EQ(EndStatus([] { pc.OpenFile("p.los", OpenMode::kReadWrite, {2, 0}); }), 5);
  EXPECT_EQ(EndStatus([] { pc.CloseFile(pc.OpenFile("p.los", OpenMode::kReadOnly, {2, 0}), {2, 0}); }), -1);
}

TEST_F(MachineTest, TextFileReadsCtrlZAfterTheEnd) {
  const std::string dir = testing_support::MakeTempDir("text");
  std::string bytes(300, 'q');
  bytes[129] = 26;  // a Ctrl+Z inside the file is a byte like any other
  testing_support::WriteFileBytes(dir + "/t.los", bytes);
  testing_support::ResetMachine(&host, false, "486", dir);
  TextFile f(pc, "t.los", {2, 1}, {2, 2});
  std::string got;
  // Two reads more than the file has bytes: past the end Get goes on returning 26 and does not
  // stop the program.
  for (int i = 0; i < 302; ++i) got += static_cast<char>(f.Get());
  EXPECT_EQ(got.substr(0, 300), bytes);
  EXPECT_EQ(got.substr(300), std::string(2, 26));
  f.Close({2, 3});
  EXPECT_EQ(pc.files().OpenCount(), 0);
}

// Reads of every size, from a byte to more than the read-ahead holds, with seeks between
// them, on two files open at once: each read gets exactly the file's bytes from where it
// stands, and a read at the end gets what is left.
TEST(FileSystem, ReadsAndSeeksGiveTheFilesBytes) {
  const std::string dir = testing_support::MakeTempDir("reads");
  std::mt19937 rng(17);
  std::string contents[2];
  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < 100'000 + f * 7; ++i) contents[f] += static_cast<char>(rng());
  }
  // The first a host file, the second held in memory.
  testing_support::WriteFileBytes(dir + "/f0", contents[0]);
  // FileSystem is handed the address of this map, so the map is declared first and outlives it.
  const platform::MemoryFiles memory = {{"f1", contents[1]}};
  FileSystem files;
  files.SetDirectory(dir);
  files.SetMemoryFiles(&memory);
  int handle[2];
  uint32_t position[2] = {0, 0};
  for (int f = 0; f < 2; ++f) ASSERT_EQ(files.Open("f" + std::to_string(f), OpenMode::kReadOnly, &handle[f]), 0);
  const uint32_t sizes[] = {1, 128, 2048, 5000, 32767, 32768, 40000};
  std::vector<uint8_t> buffer(40000);
  for (int op = 0; op < 400; ++op) {
    const int f = static_cast<int>(rng() % 2);
    const auto size = static_cast<uint32_t>(contents[f].size());
    if (rng() % 5 == 0) {
      // The modulus is size + 1 so that a seek may land exactly on the end, where the next read
      // must return 0 bytes without an error.
      position[f] = static_cast<uint32_t>(rng() % (size + 1));
      ASSERT_EQ(files.Seek(handle[f], position[f]), 0);
      continue;
    }
    const uint32_t count = sizes[rng() % std::size(sizes)];
    uint32_t got = 0;
    ASSERT_EQ(files.Read(handle[f], buffer.data(), count, &got), 0);
    // The subtraction cannot wrap below zero, since seeks stop at size and each read advances the
    // position only by what it got.
    const uint32_t expected = std::min(count, size - position[f]);
    ASSERT_EQ(got, expected) << "op " << op;
    ASSERT_EQ(std::string(buffer.begin(), buffer.begin() + got), contents[f].substr(position[f], expected))
        << "op " << op;
    position[f] += got;
  }
}

// Files in memory stand in the directory as DOS files: found regardless of case, before a
// host file of the same name, read-only, counted among the open files, and served whether
// or not the directory exists.
TEST_F(MachineTest, MemoryFilesOpenAsDosFilesBeforeTheDirectorysOwn) {
  const std::string dir = testing_support::MakeTempDir("memory-files");
  testing_support::WriteFileBytes(dir + "/nutz.los", "from the folder");
  const platform::MemoryFiles memory = {{"NUTZ.LOS", "from memory"}, {"sinn.los", "s"}};
  struct Case {
    std::string directory, name;
    OpenMode mode;
    int status;            // -1: opens
    std::string contents;  // read when it opens
  };
  // In order: memory wins over the host file of that name; a missing directory does not matter;
  // write access is refused with 5 even though a host file of that name exists; a name found in
  // neither place gives 2.
  for (const Case& c : {Case{dir, "nutz.los", OpenMode::kReadOnly, -1, "from memory"},
                        Case{dir + "/nowhere", "Sinn.Los", OpenMode::kReadOnly, -1, "s"},
                        Case{dir, "nutz.los", OpenMode::kReadWrite, 5, ""},
                        Case{dir, "schutz.los", OpenMode::kReadOnly, 2, ""}}) {
    testing_support::ResetMachine(&host, false, "486", c.directory);
    pc.files().SetMemoryFiles(&memory);
    std::string got;
    const int status = EndStatus([&] {
      const int h = pc.OpenFile(c.name, c.mode, {2, 0x10});
      uint8_t buf[32];
      // The arguments are evaluated before assign copies anything, so ReadFile has filled buf by
      // then. After a failed open this line is not reached and got stays empty, as the case
      // expects.
      got.assign(reinterpret_cast<const char*>(buf), pc.ReadFile(h, buf, sizeof buf, {2, 0x20}));
      EXPECT_EQ(pc.FileSize(h, {2, 0x30}), c.contents.size());
      pc.CloseFile(h, {2, 0x40});
    });
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(got, c.contents) << c.name;
  }
  testing_support::ResetMachine(&host, false, "486", dir);
  pc.files().SetMemoryFiles(&memory);
  // Memory files draw on the same limited supply of handles, so sixteen opens stop with 4 just as
  // host files do.
  EXPECT_EQ(EndStatus([] {
              for (int i = 0; i < 16; ++i) pc.OpenFile("sinn.los", OpenMode::kReadOnly, {2, 0x10});
            }),
            4);
}

}  // namespace

namespace {

// What a wait leaves behind: the clock, the number of frames the host has seen, and the reading.
// The defaulted comparison lets whole vectors of these be compared.
struct PollEnd {
  uint64_t now_ns;
  uint64_t frames;
  platform::TimeOfDay reading;
  bool operator==(const PollEnd&) const = default;
};

// PollTimeOfDayChange must be indistinguishable from calling GetTime in a loop, down to the
// nanosecond and the frame count, on each profile. A shortcut that skipped ahead without charging
// every reading would end at another time.
TEST(PollTimeOfDayChange, EndsExactlyWhereOneReadingAtATimeEnds) {
  for (const char* profile : {"486", "pentium", "fast"}) {
    testing_support::RecordingHost one_by_one, counted;
    std::vector<PollEnd> expected, got;
    testing_support::ResetMachine(&one_by_one, true, profile);
    for (int change = 0; change < 40; ++change) {
      // Comparing hundredths alone is enough: a tick moves them by 5 or 6, so two neighbouring
      // ticks cannot show the same value.
      const uint8_t last = pc.GetTime().hundredths;
      platform::TimeOfDay t;
      do {
        t = pc.GetTime();
      } while (t.hundredths == last);
      expected.push_back({pc.Now(), one_by_one.frames, t});
    }
    // Resets to the same starting state, since the two runs can be compared only if their clocks
    // begin alike.
    testing_support::ResetMachine(&counted, true, profile);
    for (int change = 0; change < 40; ++change) {
      const uint8_t last = pc.GetTime().hundredths;
      const platform::TimeOfDay t = pc.PollTimeOfDayChange(last);
      got.push_back({pc.Now(), counted.frames, t});
    }
    EXPECT_EQ(got, expected) << profile;
    // Both hosts end with this pass of the loop, so the machine must let go first.
    pc.Attach(nullptr);
  }
}

}  // namespace
