// The show's program: its global variables and its fixed sequence of steps.
//
// The sequence is the only caller of the show's stages. The named points are filled by
// the picture set, the attract loop and the transition choice.
#pragma once

#include <cstdint>
#include <string>

namespace screen {
struct VirtualScreen;
}

namespace show {

// Global variables of the main program.
extern int16_t Counter;      // the start-up pauses' pass counter, then the attract loop's number
extern uint8_t Key;          // the last character read from the keyboard
extern uint16_t LoopIndex;   // step counter of the animation and the transitions' inner loops
extern std::string Message;  // code page 437, up to 255 characters
extern bool KeepRunning;
extern uint16_t Choice;      // the transition slot drawn last

// The slots the draws choose among (their tables: transition_choice.cpp).
constexpr uint16_t kOpeningSlotCount = 10;
constexpr uint16_t kClosingSlotCount = 4;

// Set from outside the show: a slot that replaces the one drawn (0: keep the draw).
struct SlotOverrides {
  uint16_t open = 0;
  uint16_t close = 0;
};
extern SlotOverrides Overrides;

// Steps of the sequence that stand for stages of the show; the trace and the dumps name them.
enum Step : int {
  kStepInit = 1,
  kStepPictureSchutz = 3,
  kStepPictureWirkungs = 7,
  kStepPictureSinn = 10,
  kStepPictureNutz = 11,
  kStepCounter = 12,
  kStepOpening = 13,
  kStepAttractLoop = 14,
  kStepClosing = 15,
  kStepClear = 16,
  kStepDone = 17,
  kStepCredit = 18,
  kStepEnd = 19,
};

// Runs the show from its entry to its end on the emulated PC and returns the exit status
// (the unwinding end of the program, whatever ended it).
int RunProgram();

// The named points of the sequence. The picture points and the counter point draw on the
// screen they are given and touch none of the globals: the show gives them its own,
// screen::Screen on the one PC, and a picture-set check may run them on a machine of its own.
void PicturePoint1(screen::VirtualScreen& s);
void PicturePoint2(screen::VirtualScreen& s);
void PicturePoint3(screen::VirtualScreen& s);
void PicturePoint4(screen::VirtualScreen& s);
void CounterPoint(screen::VirtualScreen& s);
void OpeningPoint();
void AttractLoopPoint();
void ClosingPoint();

// One start-up pause: at most 15 two-tick waits. A key waiting at its start is read and
// dropped; one that arrives during it ends it and is left waiting.
void StartupPause();

// Resets the globals to their state at program start.
void ResetGlobals();

}  // namespace show
