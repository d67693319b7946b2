// Keys as the window reads them: SDL events built here, read by the window module, mapped by
// the shared key mapping, as the window front end does it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/realtime/key_map.h"
#include "host/driver/driver_loader.h"

namespace {

using host::KeyAction;
using Kind = host::KeyAction::Kind;

// Scancode and sym are given apart because a layout can part them: the Ctrl+Z case below pairs
// SDL_SCANCODE_Y with SDLK_z. The zeroed event leaves key.repeat at 0, a first press.
SDL_Event KeyDown(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The text lives in a fixed array inside the event, so it is copied, cut to fit if too long and
  // always terminated.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  return e;
}

// What the show gets from one event: its keystrokes, Ctrl+Break, a hotkey, or nothing.
struct Outcome {
  std::vector<platform::Keystroke> strokes;
  bool is_break = false;
  host::Command command = host::Command::kNone;
  // Compares all three members, so a case also fails when a stroke comes along with the expected
  // command or break.
  bool operator==(const Outcome&) const = default;
};

// Takes an event through the module's translate_event and then the host's mapping. Text can give
// several strokes, a key press at most one. The driver must not be null.
Outcome Read(const QsDriver* driver, const SDL_Event& e) {
  QsEvent q{};
  Outcome out;
  // A 0 means the module made nothing of the event; the empty outcome equals the {} in the table.
  if (driver->translate_event(&e, &q) == 0) return out;
  if (q.kind == QS_EVENT_TEXT) {
    out.strokes = host::MapText(q.text);
  } else if (q.kind == QS_EVENT_KEY_DOWN) {
    // The cast takes the module's key number as a host::Key unchanged, so the two numberings must
    // agree.
    const KeyAction a = host::MapKeyPress({static_cast<host::Key>(q.key), q.letter, q.ctrl != 0, q.alt != 0, q.shift != 0});
    if (a.kind == Kind::kStroke) out.strokes.push_back(a.stroke);
    out.is_break = a.kind == Kind::kBreak;
    // Copied whatever the kind, so cases that expect a stroke or a break also check that no
    // command comes with it.
    out.command = a.command;
  }
  return out;
}

TEST(WindowKeys, SdlEventsBecomeTheShowsKeys) {
  std::string error;
  const QsDriver* driver =
      host::LoadWindowDriverAt(std::string(QUADSHOW_BINARY_DIR) + "/" + host::kWindowModuleName, &error);
  // Stops here on a failed load, since everything below calls through the driver.
  ASSERT_NE(driver, nullptr) << error;
  struct Case {
    const char* what;
    SDL_Event event;
    Outcome outcome;
  };
  // SDL reports a typed letter both as a key press and as text. Text "B" must give the stroke
  // {0x42, 0x30} and the bare B key nothing, or the letter would count twice.
  const Case cases[] = {
      {"B typed", Text("B"), {{{0x42, 0x30}}}},
      {"ü typed", Text("ü"), {{{0x81, 0}}}},
      {"ß typed", Text("ß"), {{{0xE1, 0}}}},
      {"a character outside the code page", Text("€"), {}},
      {"Esc", KeyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), {{{0x1B, 0x01}}}},
      {"Enter", KeyDown(SDL_SCANCODE_RETURN, SDLK_RETURN), {{{0x0D, 0x1C}}}},
      {"F1", KeyDown(SDL_SCANCODE_F1, SDLK_F1), {{{0, 0x3B}}}},
      {"Up", KeyDown(SDL_SCANCODE_UP, SDLK_UP), {{{0, 0x48}}}},
      {"Del", KeyDown(SDL_SCANCODE_DELETE, SDLK_DELETE), {{{0, 0x53}}}},
      {"Ctrl+C on the key that a German layout marks C", KeyDown(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), {{{0x03, 0x2E}}}},
      {"Ctrl+Z where the layout puts Z (QWERTZ: the Y key)", KeyDown(SDL_SCANCODE_Y, SDLK_z, KMOD_RCTRL), {{{0x1A, 0x2C}}}},
      {"the key B without Ctrl comes as text", KeyDown(SDL_SCANCODE_B, SDLK_b), {}},
      {"Ctrl+Pause", KeyDown(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL), {{}, true}},
      {"Ctrl+ScrollLock", KeyDown(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_LCTRL), {{}, true}},
      {"Alt+Enter", KeyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), {{}, false, host::Command::kFullscreen}},
      {"Ctrl+F2", KeyDown(SDL_SCANCODE_F2, SDLK_F2, KMOD_LCTRL), {{}, false, host::Command::kOverview}},
      {"Ctrl+F5", KeyDown(SDL_SCANCODE_F5, SDLK_F5, KMOD_RCTRL), {{}, false, host::Command::kScreenshot}},
      {"Ctrl+F8", KeyDown(SDL_SCANCODE_F8, SDLK_F8, KMOD_LCTRL), {{}, false, host::Command::kMute}},
      {"Ctrl+] where the layout puts ]", KeyDown(SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, KMOD_LCTRL), {{}, false, host::Command::kFaster}},
      {"Ctrl+[", KeyDown(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_RCTRL), {{}, false, host::Command::kSlower}},
      {"Shift alone", KeyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), {}},
  };
  // EXPECT lets the remaining cases run after a failure, and c.what names the one that failed.
  for (const Case& c : cases) EXPECT_EQ(Read(driver, c.event), c.outcome) << c.what;

  // The system's own repeat is marked, so that the window repeats as the BIOS does instead.
  SDL_Event repeat = KeyDown(SDL_SCANCODE_UP, SDLK_UP);
  repeat.key.repeat = 1;
  QsEvent q{};
  // Asked of the driver directly, because Read drops the repeat mark and the id.
  ASSERT_EQ(driver->translate_event(&repeat, &q), 1);
  EXPECT_EQ(q.repeat, 1);
  EXPECT_EQ(q.id, static_cast<uint32_t>(SDL_SCANCODE_UP));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // q still holds the Up press, so the kind checked next has to be written by this call.
  ASSERT_EQ(driver->translate_event(&quit, &q), 1);
  EXPECT_EQ(q.kind, QS_EVENT_QUIT);
}

}  // namespace
