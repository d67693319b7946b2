// The program sequence: entry to exit, in the order of its numbered steps.
#include "main/program.h"

#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace show {

using platform::pc;
using screen::Screen;

int16_t Counter = 0;
uint8_t Key = 0;
uint16_t LoopIndex = 0;
std::string Message;
// Set from the last key of a burst: true for a key in the attract loop's table, false for another,
// which ends the loop.
bool KeepRunning = false;
uint16_t Choice = 0;
SlotOverrides Overrides;

namespace {

constexpr char kCreditLine[] = "  Grebenfloh 1996 - danke schoen!";
// sizeof counts the closing NUL, hence the minus 1.
static_assert(sizeof kCreditLine - 1 == 33);
constexpr platform::CallSite kWriteEmptyLineSite{0x0000, 0x01C8};
constexpr platform::CallSite kWriteCreditSite{0x0000, 0x01DF};

// The numbers passed are those of enum Step, so a step moved or added has to change there too.
void BeginStep(int step) {
  if (pc.Reporting()) pc.Report({.kind = platform::Event::Kind::kStage, .a = step});
}

}  // namespace

void StartupPause() {
  if (pc.KeyPressed()) Key = pc.ReadKey();
  Counter = 0;
  for (;;) {
    Screen.WaitTicks(2);
    ++Counter;
    // Tested after the wait, so a pause lasts at least one wait of 2 ticks and at most 15, which
    // is 30 ticks.
    if (Counter == 15 || pc.KeyPressed()) return;
  }
}

void ResetGlobals() {
  Counter = 0;
  Key = 0;
  LoopIndex = 0;
  Message.clear();
  KeepRunning = false;
  Choice = 0;
  // Cleared as well, so overrides have to be set after this call.
  Overrides = {};
  Screen.Reset();
}

int RunProgram() {
  try {
    BeginStep(1);
    Screen.Init(640);
    BeginStep(2);
    // Dark until step 5, so the first picture is not seen being loaded.
    Screen.DisplayOff();
    BeginStep(3);
    PicturePoint1(Screen);
    BeginStep(4);
    Screen.SetView(320, 200);
    BeginStep(5);
    Screen.DisplayOn();
    BeginStep(6);
    StartupPause();
    BeginStep(7);
    PicturePoint2(Screen);
    BeginStep(8);
    Screen.SetView(0, 0);
    BeginStep(9);
    StartupPause();
    BeginStep(10);
    PicturePoint3(Screen);
    BeginStep(11);
    PicturePoint4(Screen);
    BeginStep(12);
    CounterPoint(Screen);
    BeginStep(13);
    OpeningPoint();
    BeginStep(14);
    AttractLoopPoint();
    BeginStep(15);
    ClosingPoint();
    BeginStep(16);
    Screen.ClearRect(0, 0, 640, 400);
    BeginStep(17);
    Screen.Done();
    BeginStep(18);
    pc.WriteLine("", kWriteEmptyLineSite);
    pc.WriteLine(kCreditLine, kWriteCreditSite);
    BeginStep(19);
    // The normal end also arrives as ProgramEnd, so no return follows the try block.
    pc.End(0);
  } catch (const platform::ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace show
