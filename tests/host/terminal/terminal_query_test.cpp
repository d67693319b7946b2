// Asking the terminal what it shows, and the drawing chosen by its answers.
#include "host/terminal/terminal_query.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

using host::terminal::AskTerminal;
using host::terminal::ChooseRenderMode;
using host::terminal::Colors;
using host::terminal::Graphics;
using host::terminal::ParseAnswers;
using host::terminal::TerminalAnswers;
using host::terminal::TerminalEnvironment;

// What terminals answer to the cell size, kitty's query and the device attributes.
constexpr const char* kXtermVt340 = "\x1b[6;15;7t\x1b[?63;1;2;4;6;9;15;16;22;28c";
// Without a 4 among its attributes this xterm shows no sixel; the other entries differ from the
// VT340 answer too, but 4 is the one looked at.
constexpr const char* kXterm = "\x1b[6;15;7t\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
// Kitty's own reply comes before the attributes, because the questions are answered in the order
// they were asked and the attributes end the wait.
constexpr const char* kKitty = "\x1b[6;15;7t\x1b_Gi=31;OK\x1b\\\x1b[?62;c";
constexpr const char* kFoot = "\x1b[6;15;7t\x1b[?62;4;22c";
// No cell size here: the attributes alone have to be enough for an answer.
constexpr const char* kTmux = "\x1b[?1;2c";
constexpr const char* kLinux = "\x1b[?6c";

// An answer counts once the device attributes are complete up to their final c. Sixel needs a
// parameter that is exactly 4, at any place in the list, and kitty needs an OK for image 31, the
// number its query carries. A terminal can therefore have answered and still show neither.
TEST(TerminalAnswers, AreFoundAmongOtherBytes) {
  const struct {
    const char* bytes;
    bool answered, sixel, kitty;
  } cases[] = {
      {kXtermVt340, true, true, false},
      {kXterm, true, false, false},
      {kKitty, true, false, true},
      {kFoot, true, true, false},
      {kTmux, true, false, false},
      {kLinux, true, false, false},
      {"", false, false, false},
      {"\x1b[6;15;7t", false, false, false},                     // the cell size alone
      {"a\x1b[Ab\x1b[?4c", true, true, false},                   // keys typed before the answer
      {"\x1b[?62;14c", true, false, false},                      // 14 is not 4
      {"\x1b[?62;4", false, false, false},                       // cut short
      {"\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62c", true, false, false},  // kitty's query refused
      {"\x1b_Gi=7;OK\x1b\\\x1b[?62c", true, false, false},       // an answer to someone else's image
  };
  for (const auto& c : cases) {
    const TerminalAnswers a = ParseAnswers(c.bytes);
    // PrintToString escapes the control bytes, so a failure message does not send these sequences
    // to the terminal the tests run in.
    EXPECT_EQ(a.answered, c.answered) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(a.sixel, c.sixel) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(a.kitty, c.kitty) << testing::PrintToString(std::string(c.bytes));
  }
}

// Each reply reads item;status;values before the S: item 1 is the registers, item 2 the largest
// image, status 0 success. So 1;0;16 gives 16 registers, while 2;0;1000 lacks a height and leaves
// the size at 0 x 0, the value for a size not told.
TEST(TerminalAnswers, TakeTheSixelRegistersAndLargestImageFromSuccessfulAnswersOnly) {
  using host::terminal::PixelSize;
  const struct {
    const char* bytes;
    int registers;
    PixelSize largest;
  } cases[] = {
      // xterm -ti vt340 with numColorRegisters 16, and its default maxGraphicSize.
      {"\x1b[?1;0;16S\x1b[?2;0;1000;1000S\x1b[?63;4c", 16, {1000, 1000}},
      // mlterm: the registers, and a failure (status 3, the item said as 1) for the size.
      {"\x1b[?1;0;1024S\x1b[?1;3;0S\x1b[?63;4c", 1024, {0, 0}},
      {"\x1b[?1;2;0S\x1b[?2;1;0S\x1b[?63;4c", 0, {0, 0}},  // errors
      {"\x1b[?2;0;1000S\x1b[?1;0S\x1b[?63;4c", 0, {0, 0}},  // values missing
      {"\x1b[?63;4c", 0, {0, 0}},                           // no such question known
  };
  for (const auto& c : cases) {
    const TerminalAnswers a = ParseAnswers(c.bytes);
    // A refused or malformed reply costs only its own value; the attributes after it still count
    // as the answer.
    EXPECT_TRUE(a.answered) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(a.registers, c.registers) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(a.sixel_max, c.largest) << testing::PrintToString(std::string(c.bytes));
  }
  // They bound sixel images only.
  const TerminalEnvironment xterm{"xterm", "", false, true};
  // The same bytes as the table's first row, now followed through the choice: attribute 4 selects
  // sixel, and both limits must reach the mode unchanged.
  const TerminalAnswers a = ParseAnswers("\x1b[?1;0;16S\x1b[?2;0;1000;1000S\x1b[?63;4c");
  const host::terminal::RenderMode sixel = ChooseRenderMode("auto", "auto", xterm, a).mode;
  EXPECT_EQ(sixel.sixel_registers, 16);
  EXPECT_EQ(sixel.sixel_max, (PixelSize{1000, 1000}));
  // This terminal told no register count, so the 0 from parsing becomes 256 in the mode.
  EXPECT_EQ(ChooseRenderMode("auto", "auto", xterm, ParseAnswers(kXtermVt340)).mode.sixel_registers, 256);
}

// The kind comes from what was asked for, the environment and the answers; the colours then depend
// on the kind. Images are in truecolor whatever was asked, while symbols take the colours asked
// for or, on auto, those the environment names. "kitty in xterm" with 16 shows it: kitty is not
// shown, so symbols in 16 colours and a note.
TEST(ChooseRenderMode, TakesTheBestKindTheTerminalShowsAndImagesInFullColour) {
  // The fields are TERM, COLORTERM, whether a multiplexer is in between, and whether the locale is
  // UTF-8.
  const TerminalEnvironment xterm{"xterm", "", false, true};
  const TerminalEnvironment kitty{"xterm-kitty", "truecolor", false, true};
  const TerminalEnvironment tmux{"tmux-256color", "", true, true};
  const TerminalEnvironment linux_console{"linux", "", false, true};
  const TerminalEnvironment ascii{"xterm-256color", "", false, false};
  const TerminalAnswers none{};  // nothing came within the wait
  const struct {
    const char* what;
    const char* graphics;
    const char* colors;
    TerminalEnvironment env;
    const char* answers;  // as the terminal sent them; nullptr: no answer within the wait
    Graphics kind;
    Colors colours;
    // True where a kind asked for by name gives way to symbols. Auto never leaves a note, and
    // neither does sixel without an answer, which is drawn as asked.
    bool note;
  } cases[] = {
      // auto
      {"xterm -ti vt340", "auto", "auto", xterm, kXtermVt340, Graphics::kSixel, Colors::kTruecolor, false},
      {"xterm", "auto", "auto", xterm, kXterm, Graphics::kSymbols, Colors::k16, false},
      {"kitty", "auto", "auto", kitty, kKitty, Graphics::kKitty, Colors::kTruecolor, false},
      {"foot", "auto", "auto", {"foot", "truecolor", false, true}, kFoot, Graphics::kSixel, Colors::kTruecolor,
       false},
      {"both: kitty first", "auto", "auto", xterm, "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c", Graphics::kKitty,
       Colors::kTruecolor, false},
      {"tmux", "auto", "auto", tmux, kTmux, Graphics::kSymbols, Colors::k256, false},
      {"tmux with sixel", "auto", "auto", tmux, "\x1b[?1;2;4c", Graphics::kSixel, Colors::kTruecolor, false},
      {"the Linux console", "auto", "auto", linux_console, kLinux, Graphics::kSymbols, Colors::k16, false},
      {"no answer", "auto", "auto", xterm, nullptr, Graphics::kSymbols, Colors::k16, false},
      {"no answer, truecolor", "auto", "auto", kitty, nullptr, Graphics::kSymbols, Colors::kTruecolor, false},
      {"sixel whatever the colours say", "auto", "16", xterm, kXtermVt340, Graphics::kSixel, Colors::kTruecolor,
       false},
      {"the symbols' colours asked for", "auto", "256", xterm, kXterm, Graphics::kSymbols, Colors::k256, false},
      {"ASCII locale, sixel", "auto", "auto", ascii, kFoot, Graphics::kSixel, Colors::kTruecolor, false},
      // asked for
      {"symbols in kitty", "symbols", "auto", kitty, kKitty, Graphics::kSymbols, Colors::kTruecolor, false},
      {"sixel in xterm -ti vt340", "sixel", "auto", xterm, kXtermVt340, Graphics::kSixel, Colors::kTruecolor, false},
      {"sixel in kitty", "sixel", "auto", kitty, kKitty, Graphics::kSymbols, Colors::kTruecolor, true},
      {"sixel in tmux", "sixel", "auto", tmux, kTmux, Graphics::kSymbols, Colors::k256, true},
      {"kitty in xterm", "kitty", "16", xterm, kXtermVt340, Graphics::kSymbols, Colors::k16, true},
      {"kitty in kitty", "kitty", "auto", kitty, kKitty, Graphics::kKitty, Colors::kTruecolor, false},
      {"kitty in tmux", "kitty", "auto", tmux, nullptr, Graphics::kSymbols, Colors::k256, true},
      {"kitty in tmux in kitty", "kitty", "auto", tmux, kKitty, Graphics::kSymbols, Colors::k256, true},
      {"sixel without an answer", "sixel", "auto", xterm, nullptr, Graphics::kSixel, Colors::kTruecolor, false},
  };
  for (const auto& c : cases) {
    // A null entry skips the parser and stands for silence, unlike a terminal that answered and
    // named no images.
    const TerminalAnswers answers = c.answers == nullptr ? none : ParseAnswers(c.answers);
    const auto choice = ChooseRenderMode(c.graphics, c.colors, c.env, answers);
    EXPECT_EQ(choice.mode.graphics, c.kind) << c.what;
    EXPECT_EQ(choice.mode.colors, c.colours) << c.what;
    // The locale decides this even when images are drawn: the ASCII row expects sixel together
    // with no Unicode.
    EXPECT_EQ(choice.mode.unicode, c.env.utf8) << c.what;
    EXPECT_EQ(choice.mode.sextants, c.env.term != "linux") << c.what << ": the Linux console's fonts lack them";
    EXPECT_EQ(!choice.note.empty(), c.note) << c.what << ": " << choice.note;
    // The note is written as one line, so it must not bring a line break of its own.
    EXPECT_EQ(choice.note.find('\n'), std::string::npos) << c.what;
  }
  // Kitty's query goes only where kitty's images may be taken, and not to the Linux console,
  // which would print it, nor to GNU screen, which would show it as its status, nor to tmux,
  // which would make it the pane's title.
  EXPECT_TRUE(host::terminal::AsksKitty("auto", xterm));
  // Asking for kitty by name does not override the multiplexer.
  EXPECT_FALSE(host::terminal::AsksKitty("kitty", tmux));
  EXPECT_FALSE(host::terminal::AsksKitty("auto", tmux));
  EXPECT_FALSE(host::terminal::AsksKitty("auto", linux_console));
  EXPECT_FALSE(host::terminal::AsksKitty("auto", {"screen", "", true, true, true})) << "GNU screen's status line";
  EXPECT_FALSE(host::terminal::AsksKitty("sixel", kitty));
  EXPECT_FALSE(host::terminal::AsksKitty("symbols", kitty));
  // Sixel's questions go where sixel may be drawn; kitty would log each as a parse error.
  EXPECT_TRUE(host::terminal::AsksSixel("auto", xterm));
  // Unlike kitty's query this one does go to tmux, which may itself answer with attribute 4, as
  // the "tmux with sixel" row has it.
  EXPECT_TRUE(host::terminal::AsksSixel("sixel", tmux));
  EXPECT_FALSE(host::terminal::AsksSixel("kitty", xterm));
  // Decided from the environment alone, since no answer has come yet when the questions are
  // chosen.
  EXPECT_FALSE(host::terminal::AsksSixel("auto", kitty));
  EXPECT_FALSE(host::terminal::AsksSixel("auto", linux_console));
  // The line names what was asked for and, in a multiplexer, the multiplexer.
  EXPECT_EQ(ChooseRenderMode("sixel", "auto", tmux, ParseAnswers(kTmux)).note,
            "--terminal-graphics sixel: tmux or screen here does not pass sixel images through; drawing with "
            "symbols");
  // Outside a multiplexer the same note speaks of the terminal itself.
  EXPECT_EQ(ChooseRenderMode("kitty", "auto", xterm, ParseAnswers(kXterm)).note,
            "--terminal-graphics kitty: the terminal does not show kitty images; drawing with symbols");
}

// A pseudo-terminal whose other side plays the terminal.
struct Pty {
  int master = -1, slave = -1;
  // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
  // constructor.
  Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    close(master);
    close(slave);
  }
  // Gathers the query up to the device attributes' question, which comes last. The search runs
  // over all that was read so far, as the query may arrive in pieces. The read blocks, so
  // something must be writing to the slave side.
  std::string ReadQuery() const {
    std::string query;
    char buffer[256];
    while (query.find("\x1b[c") == std::string::npos) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      query.append(buffer, static_cast<size_t>(n));
    }
    return query;
  }
};

// The first terminal answers in pieces, the second stays silent. The second wait is fifty times
// shorter because that one has to run out in full.
TEST(AskTerminal, ReadsTheAnswersUpToTheDeviceAttributesOrGivesUpAfterTheWait) {
  {
    Pty pty;
    std::string query;
    // AskTerminal blocks until it is answered, so the terminal needs a thread of its own. It uses
    // pty and query by reference and must be joined before either is read or goes away.
    std::thread terminal([&] {
      query = pty.ReadQuery();
      // A key typed meanwhile, the answers in two reads, and bytes after them.
      const std::string answer = std::string("x") + kKitty;
      // Nine bytes are the typed x and the cell size reply without its final t, so the cut falls
      // inside a sequence and the parts have to be joined before parsing.
      ASSERT_GT(write(pty.master, answer.data(), 9), 0);
      // The pause makes it likely that the first part is read by itself.
      usleep(20'000);
      ASSERT_GT(write(pty.master, answer.data() + 9, answer.size() - 9), 0);
    });
    std::string input;
    const TerminalAnswers a = AskTerminal(pty.slave, pty.slave, true, true, 5'000'000'000, &input);
    terminal.join();
    EXPECT_TRUE(a.answered);
    EXPECT_TRUE(a.kitty);
    EXPECT_EQ(input, std::string("x") + kKitty) << "everything read is kept for the key decoder";
    EXPECT_NE(query.find("\x1b[16t"), std::string::npos);
    // A missing query fails here too: find then gives npos, which is less than no position.
    EXPECT_LT(query.find("\x1b_Gi=31,"), query.find("\x1b[c")) << "kitty's query before the one that ends the wait";
    EXPECT_LT(query.find("\x1b[?2;4;0S"), query.find("\x1b[c")) << "so is the largest sixel image's";
  }
  {
    Pty pty;
    std::string query;
    // Reads the questions and never replies, so only the wait can end the call.
    std::thread terminal([&] { query = pty.ReadQuery(); });
    std::string input;
    const TerminalAnswers a = AskTerminal(pty.slave, pty.slave, false, false, 100'000'000, &input);
    terminal.join();
    EXPECT_FALSE(a.answered) << "no answer within the wait";
    EXPECT_TRUE(input.empty());
    EXPECT_EQ(query.find("\x1b_G"), std::string::npos) << "no kitty query where none is to go";
    // One letter is enough, as neither the cell size question nor the attributes' contains an S.
    EXPECT_EQ(query.find("S"), std::string::npos) << "nor sixel's";
    // The terminal's modes are as they were.
    struct termios modes {};
    ASSERT_EQ(tcgetattr(pty.slave, &modes), 0);
    // A new pty starts with echo and line editing on, so finding both set shows that asking leaves
    // them on even when no answer came.
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
  }
}

}  // namespace
