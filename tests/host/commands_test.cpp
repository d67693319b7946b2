// The command table drives every front end's keys and every help text.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/live_player.h"
#include "host/realtime/key_map.h"
#include "host/run/build_parts.h"
#include "host/run/commands.h"
#include "host/run/key_help.h"
#include "tests/support/speaker_timing.h"

namespace {

using host::Command;
using host::CommandEntry;
using host::Front;

constexpr Front kFronts[] = {Front::kWindow, Front::kPage, Front::kTerminal, Front::kTerminalImages};

TEST(Commands, EachKeyOfEachFrontEndGivesItsCommandAndNoKeyTwo) {
  for (const CommandEntry& e : host::Commands()) {
    for (Front front : {Front::kWindow, Front::kPage}) {
      if (!host::Offers(e, front)) continue;
      const host::KeyAction action = host::MapKeyPress(e.key, front);
      EXPECT_EQ(action.kind, host::KeyAction::Kind::kCommand) << e.name;
      EXPECT_EQ(action.command, e.command) << e.name << " in front end " << static_cast<int>(front);
    }
    for (std::string_view key : e.terminal_keys) {
      if (!key.empty()) EXPECT_EQ(host::CommandOfTerminalKey(key), e.command) << e.name << ": " << key;
    }
  }
  // What the page does not offer is no key there: Ctrl+Shift+F5 is the screenshot it has.
  EXPECT_EQ(host::MapKeyPress({host::Key::kF5, 0, true, false, true}, Front::kPage).command, Command::kScreenshot);
  EXPECT_EQ(host::CommandOfTerminalKey("q"), Command::kNone);
}

TEST(Commands, EveryHelpTellsEveryCommandItsFrontEndOffers) {
  const std::string footer = host::KeyHelpFooter();
  for (Front front : kFronts) {
    const std::string help = host::KeyHelpText(host::KeyHelp(front));
    for (const CommandEntry& e : host::Commands()) {
      if (!host::Offers(e, front)) continue;
      const std::string what(front == Front::kPage && !e.what_on_page.empty() ? e.what_on_page : e.what);
      const std::string keys = host::IsTerminal(front) ? "Ctrl+] " + std::string(e.terminal_keys[0])
                                                       : host::KeyPressName(e.key);
      // The keys, then the blanks of the column, then what the command does.
      const size_t at = help.find("  " + keys + " ");
      ASSERT_NE(at, std::string::npos) << keys << " in\n" << help;
      EXPECT_EQ(help.substr(help.find_first_not_of(' ', at + 2 + keys.size()), what.size()), what) << keys;
      if (front == Front::kWindow || (front == Front::kTerminal && host::kHasTerminal)) {
        EXPECT_NE(footer.find(keys), std::string::npos) << keys << " in --help";
      }
    }
    for (char c : help) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "ASCII only";
  }
  // A build without the terminal front end tells no keys of it.
  EXPECT_EQ(footer.find("The terminal's own keys") != std::string::npos, host::kHasTerminal);
  EXPECT_EQ(host::HelpHint(Front::kWindow), "F12: keys");
  EXPECT_EQ(host::HelpHint(Front::kTerminal), "Ctrl+] h: keys");
  EXPECT_EQ(host::HelpHint(Front::kTerminalImages), "Ctrl+] h: keys");
}

// On the text screen held at the end only the front end's own presenting works: the help, the
// screenshots, the window's look and full screen; the held screen's help tells those and no
// other key of the front end.
TEST(Commands, TheHeldTextScreenDoesAndTellsOnlyWhatWorksThere) {
  const struct {
    Front front;
    std::set<Command> works;
  } cases[] = {
      {Front::kWindow,
       {Command::kHelp, Command::kScreenshot, Command::kRawScreenshot, Command::kLook, Command::kFullscreen}},
      {Front::kTerminal, {Command::kHelp, Command::kScreenshot}},
      {Front::kTerminalImages, {Command::kHelp, Command::kScreenshot}},
      {Front::kPage, {}},  // the page holds no text screen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.front));
    const std::string help = host::KeyHelpText(host::KeyHelp(c.front, true));
    for (const CommandEntry& e : host::Commands()) {
      EXPECT_EQ(host::WorksHeld(e.command, c.front), c.works.contains(e.command)) << e.name;
      if (!host::Offers(e, c.front)) continue;
      const std::string keys = host::IsTerminal(c.front) ? "Ctrl+] " + std::string(e.terminal_keys[0])
                                                         : host::KeyPressName(e.key);
      EXPECT_EQ(help.find("  " + keys + " ") != std::string::npos, c.works.contains(e.command)) << keys << "\n" << help;
    }
    if (c.front == Front::kPage) continue;
    // Not the show's keys: any of them closes the screen, and the help says so.
    EXPECT_EQ(help.find("The show's keys"), std::string::npos) << help;
    EXPECT_NE(help.find("Any other key closes it."), std::string::npos) << help;
    EXPECT_EQ(help.find("  Ctrl+Z ") != std::string::npos, host::IsTerminal(c.front)) << help;
  }
  EXPECT_FALSE(host::WorksHeld(Command::kNone, Front::kWindow));
}

// The terminal offers what needs the picture's pixels only where it draws images; --help
// tells the key and where it works.
TEST(Commands, TheTerminalOffersTheLookOnlyWhereItDrawsImages) {
  const CommandEntry& look = *host::FindCommand(Command::kLook);
  EXPECT_FALSE(host::Offers(look, Front::kTerminal));
  EXPECT_TRUE(host::Offers(look, Front::kTerminalImages));
  const std::string key = "Ctrl+] " + std::string(look.terminal_keys[0]);
  EXPECT_EQ(host::KeyHelpText(host::KeyHelp(Front::kTerminal)).find(key), std::string::npos);
  const std::string footer = host::KeyHelpFooter();
  EXPECT_NE(footer.find("  " + key + " "), std::string::npos);
  EXPECT_NE(footer.find(key + ": only where the terminal draws sixel or kitty images."), std::string::npos) << footer;
  // Every other command of the terminal is offered by both its drawings.
  for (const CommandEntry& e : host::Commands()) {
    if (!e.needs_pixels) EXPECT_EQ(host::Offers(e, Front::kTerminal), host::Offers(e, Front::kTerminalImages)) << e.name;
  }
}

// The page's buttons are titled from the table: what the command does and the key that does
// it, also where only a key's meaning while playing or paused does it.
TEST(Commands, AControlsTitleNamesTheKeyThatDoesItsCommand) {
  const struct {
    Command command;
    const char* title;
  } kCases[] = {
      {Command::kPause, "pause and go on (Ctrl+P)"},
      {Command::kScreenshot, "screenshot of the frame (an indexed PNG; Ctrl+F5)"},
      {Command::kSeekBack, "5 s back (Ctrl+Left while playing)"},
      {Command::kSeekAhead, "5 s ahead (Ctrl+Right while playing)"},
      {Command::kFrameAhead, "one frame ahead (pauses; Ctrl+Right while paused)"},
      {Command::kFrameBack, "one frame back (pauses; Ctrl+Left while paused)"},
  };
  for (const auto& c : kCases) EXPECT_EQ(host::ControlTitle(c.command, Front::kPage), c.title);
  // Every command the page offers is titled with its own key, as its keys panel names it.
  for (const CommandEntry& e : host::Commands()) {
    if (!host::Offers(e, Front::kPage)) continue;
    EXPECT_NE(host::ControlTitle(e.command, Front::kPage).find(host::KeyPressName(e.key) + ")"), std::string::npos)
        << e.name;
  }
}

// The player does every command that acts on the run; the rest are each front end's own
// presenting, and the front ends do exactly those.
TEST(Commands, ThePlayerDoesTheRunsCommandsAndLeavesThePresentingToTheFrontEnd) {
  host::Options options;
  options.keys = "";
  host::Session session(options);
  testing_support::ManualClock clock(0);
  struct Quiet : host::SpeakerOutput {
    void Restart(uint64_t, platform::SpeakerState) override {}
    void Change(uint64_t, platform::SpeakerState) override {}
    void Flush(uint64_t) override {}
    void SetSpeed(int) override {}
    void SetMuted(bool) override {}
    void Ended(uint64_t) override {}
    void Close() override {}
  } output;
  host::LiveSound sound(clock, output);
  host::LivePlayer player(session, sound, false);
  host::OnScreenDisplay display;
  const std::set<Command> presenting = {Command::kHelp, Command::kScreenshot, Command::kRawScreenshot,
                                        Command::kOverview, Command::kLook, Command::kFullscreen};
  for (const CommandEntry& e : host::Commands()) {
    EXPECT_EQ(player.Do(e.command, &display), presenting.count(e.command) == 0) << e.name;
  }
  // Without a display to say it on (the page), mute is the front end's own too.
  EXPECT_FALSE(player.Do(Command::kMute, nullptr));
}

}  // namespace
