// The terminal front end in a pseudo-terminal whose other side answers as a sixel, a kitty
// or a plain terminal: the drawing it gets, its colours, and what is written on giving the
// terminal back.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>

namespace {

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
const std::string kQuadshow = std::string(QUADSHOW_BINARY_DIR) + "/quadshow";

struct Played {
  std::string output;  // everything quadshow wrote
  std::string query;   // what it asked, up to the device attributes
  int status = -1;
};

// Runs quadshow in a pty of 80 x 25 cells of 8 x 16 pixels with TERM=xterm and no COLORTERM,
// answering its question with answer, reading all it writes until it ends.
// taken, when given, is called once the terminal is taken, with the pty's side that types.
Played Play(const std::string& answer, const std::vector<std::string>& extra = {},
            const std::function<void(int)>& taken = nullptr) {
  Played played;
  struct winsize size {};
  size.ws_col = 80;
  size.ws_row = 25;
  size.ws_xpixel = 640;
  size.ws_ypixel = 400;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    unsetenv("COLORTERM");
    unsetenv("TMUX");
    unsetenv("STY");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<std::string> args = {kQuadshow, "--frontend", "terminal", "--mute", "--dir", kPictures,
                                     "--machine", "fast", "--time", "12:00:00.00", "--seed", "1",
                                     "--open", "2", "--until", "2.5"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool answered = false;
  bool was_taken = false;
  while (std::chrono::steady_clock::now() < deadline) {
    struct pollfd fd {master, POLLIN, 0};
    if (poll(&fd, 1, 200) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO: the pty's other side is closed
    played.output.append(buffer, static_cast<size_t>(n));
    if (taken && !was_taken && played.output.find("\x1b[?1049h") != std::string::npos) {
      was_taken = true;
      taken(master);
    }
    if (!answered && played.output.find("\x1b[c") != std::string::npos) {
      played.query = played.output;
      answered = true;
      if (!answer.empty()) {
        EXPECT_EQ(write(master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
      }
    }
  }
  if (std::chrono::steady_clock::now() >= deadline) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  played.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(master);
  return played;
}

// The most colour registers (#Pc;2;Pr;Pg;Pb) of one sixel image in output, told apart by
// their colour.
size_t SixelColours(const std::string& output) {
  const std::regex define(R"(#[0-9]+;2;([0-9]+);([0-9]+);([0-9]+))");
  size_t most = 0;
  for (size_t start = output.find("\x1bP"); start != std::string::npos; start = output.find("\x1bP", start + 1)) {
    const std::string image = output.substr(start, output.find("\x1b\\", start) - start);
    std::set<std::string> colours;
    for (auto it = std::sregex_iterator(image.begin(), image.end(), define); it != std::sregex_iterator(); ++it) {
      colours.insert((*it)[1].str() + "," + (*it)[2].str() + "," + (*it)[3].str());
    }
    most = std::max(most, colours.size());
  }
  return most;
}

constexpr const char* kRestore = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

class TerminalInPty : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kPictures + "/nutz.los")) GTEST_SKIP() << "no bundled pictures";
  }
};

TEST_F(TerminalInPty, ASixelTerminalGetsSixelInFullColourThoughTermSaysXterm) {
  // As xterm -ti vt340 answers: attribute 4, sixel.
  const Played played = Play("\x1b[?63;1;2;4;6;9;15;16;22;28c");
  EXPECT_EQ(played.status, 255) << "--until";
  ASSERT_NE(played.output.find("\x1bP"), std::string::npos) << "no sixel image";
  EXPECT_GT(SixelColours(played.output), 16u) << "the image cut to the 16 colours TERM=xterm names";
  EXPECT_EQ(played.output.find("\x1b[38;"), std::string::npos) << "symbols drawn";
  EXPECT_EQ(played.output.find("\x1b_G", played.query.size()), std::string::npos) << "a kitty image";
  EXPECT_TRUE(played.output.ends_with(kRestore)) << "only what was asked for the terminal back";
}

TEST_F(TerminalInPty, EachTerminalGetsWhatItShowsAndOnlyWhatItUnderstandsOnGivingItBack) {
  const struct {
    const char* what;
    const char* answer;
    std::vector<std::string> args;
    bool kitty_query;  // asked whether kitty's images are shown
    bool sixel, kitty, symbols;
    bool note;  // the one line on standard error (here the pty) that a kind asked for is not shown
  } cases[] = {
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", {}, true, false, true, false, false},
      {"a terminal without images", "\x1b[?62;22c", {}, true, false, false, true, false},
      {"no answer", "", {}, true, false, false, true, false},
      {"sixel asked for, not shown", "\x1b[?62;22c", {"--terminal-graphics", "sixel"}, false, false, false, true, true},
      {"symbols asked for", "\x1b[?63;4c", {"--terminal-graphics", "symbols"}, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    const Played played = Play(c.answer, c.args);
    EXPECT_EQ(played.status, 255) << c.what;
    const std::string drawn = played.output.substr(played.query.size());
    EXPECT_EQ(drawn.find("\x1bP") != std::string::npos, c.sixel) << c.what;
    EXPECT_EQ(drawn.find("\x1b_Ga=T") != std::string::npos, c.kitty) << c.what;
    // Only where the picture changed after the first image: no image sent whole again.
    if (c.kitty) {
      EXPECT_NE(drawn.find("\x1b_Ga=f,i=1,r=1"), std::string::npos) << c.what;
      // The status line stands on a black image over the picture's, as opaque as over sixel.
      EXPECT_NE(drawn.find("\x1b[1;1H\x1b[0m\x1b_Ga=p,i=2,p=1,c=27,r=1,C=1,z=-1,q=2\x1b\\ quadshow - "),
                std::string::npos)
          << c.what;
    }
    EXPECT_EQ(drawn.find("i=2,") != std::string::npos, c.kitty) << c.what << ": a backing only over kitty's image";
    EXPECT_EQ(std::regex_search(drawn, std::regex("\x1b\\[([0-9]+;)*(3[0-7]|4[0-7]|9[0-7]|10[0-7])(;[0-9]+)*m")),
              c.symbols)
        << c.what << ": 16 colours for symbols as TERM=xterm says";
    EXPECT_EQ(played.output.find("does not show sixel images; drawing with symbols") != std::string::npos, c.note)
        << c.what;
    EXPECT_EQ(played.query.find("\x1b_G") != std::string::npos, c.kitty_query)
        << c.what << ": kitty's query only where kitty's images may be taken";
    // Kitty's images are deleted; nothing else before the restore (no CAN or ST kitty logs).
    const std::string end = c.kitty ? std::string("\x1b_Ga=d,d=A,q=2\x1b\\") + kRestore : kRestore;
    EXPECT_TRUE(played.output.ends_with(end)) << c.what << ": "
                                              << testing::PrintToString(played.output.substr(
                                                     played.output.size() - std::min<size_t>(60, played.output.size())));
  }
}

// A line for the person while the run goes on (here a dump that can no longer be written) is said
// on the status line and written on the normal screen when the terminal is given back: not
// into the picture, where the alternate screen would take it away at the end.
TEST_F(TerminalInPty, ALineOfTheRunsMiddleStandsOnTheNormalScreenAfterIt) {
  const std::string dir = ::testing::TempDir() + "quadshow-kept-line-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The folder goes once the run has begun: the first dump, at 0.8 s, cannot be written.
  const Played played = Play("\x1b[?62;22c", {"--dump", dir}, [&](int) { std::filesystem::remove_all(dir); });
  EXPECT_EQ(played.status, 255);
  const size_t restored = played.output.rfind(kRestore);
  ASSERT_NE(restored, std::string::npos);
  const std::string after = played.output.substr(restored + std::strlen(kRestore));
  EXPECT_TRUE(after.starts_with("quadshow: --dump: ")) << testing::PrintToString(after);
  EXPECT_EQ(after.find("quadshow: --dump: ", 1), std::string::npos) << "written once";
  // Meanwhile the status line said it, over the picture.
  EXPECT_NE(played.output.substr(0, restored).find("--dump: "), std::string::npos);
}

TEST_F(TerminalInPty, TheCrtLookIsDrawnInImagesAtTheCellsPixelsAndSaidToBePlainInSymbols) {
  // 80 x 25 cells of 8 x 16: the picture on 67 x 25 of them (sixel's on 64 x 24, its last
  // row left free) in device pixels.
  const Played kitty = Play("\x1b_Gi=31;OK\x1b\\\x1b[?62;c", {"--look", "crt"});
  EXPECT_NE(kitty.output.find("a=T,i=1,f=24,o=z,s=536,v=400,c=67,r=25"), std::string::npos);
  const Played sixel = Play("\x1b[?63;1;2;4;6;9;15;16;22;28c", {"--look", "crt"});
  EXPECT_NE(sixel.output.find("\x1bP0;1;0q\"1;1;512;384"), std::string::npos);
  EXPECT_EQ(sixel.output.find("symbols show the picture plain"), std::string::npos);
  const Played symbols = Play("\x1b[?62;22c", {"--look", "crt"});
  EXPECT_NE(symbols.output.find("symbols show the picture plain: the crt look needs sixel or kitty images"),
            std::string::npos);
}

// A sixel terminal that says it has 16 registers and draws no image past 400 x 400 gets, in
// either look, the largest 4:3 image within that, centred on the picture's cells (64 x 24 of
// 8 x 16 from cell 8: 512 x 384 pixels) to the cell, and no register past its 16.
TEST_F(TerminalInPty, ASixelImageStaysWithinTheLargestImageAndTheRegistersTheTerminalTells) {
  for (const char* look : {"plain", "crt"}) {
    const Played played = Play("\x1b[?1;0;16S\x1b[?2;0;400;400S\x1b[?63;1;2;4;6;9;15;16;22;28c", {"--look", look});
    EXPECT_EQ(played.status, 255) << look;
    EXPECT_NE(played.query.find("\x1b[?1;1;0S\x1b[?2;4;0S"), std::string::npos) << look;
    // (512 - 400) / 2 = 56 pixels: 7 cells; (384 - 300) / 2 = 42 pixels: the nearest cell is 3.
    EXPECT_NE(played.output.find("\x1b[4;16H\x1bP0;1;0q\"1;1;400;300"), std::string::npos) << look;
    const std::regex raster("\"1;1;([0-9]+);([0-9]+)");
    const std::string drawn = played.output.substr(played.query.size());
    for (auto it = std::sregex_iterator(drawn.begin(), drawn.end(), raster); it != std::sregex_iterator(); ++it) {
      EXPECT_LE(std::stoi((*it)[1]), 400) << look;
      EXPECT_LE(std::stoi((*it)[2]), 300) << look;
    }
    const std::regex reg("#([0-9]+)");
    int highest = -1;
    for (auto it = std::sregex_iterator(drawn.begin(), drawn.end(), reg); it != std::sregex_iterator(); ++it) {
      highest = std::max(highest, std::stoi((*it)[1]));
    }
    EXPECT_GE(highest, 8) << look;
    EXPECT_LT(highest, 16) << look;
  }
}

}  // namespace

namespace {

// The cell rows (0-based) that the images of output cover, of cell_h pixels each: sixel's
// by their raster, kitty's by their rows of cells.
std::set<int> ImageRows(const std::string& output, int cell_h) {
  std::set<int> rows;
  const std::regex sixel(R"(\x1b\[([0-9]+);[0-9]+H\x1bP0;1;0q"1;1;[0-9]+;([0-9]+))");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), sixel); it != std::sregex_iterator(); ++it) {
    const int row = std::stoi((*it)[1]) - 1, h = std::stoi((*it)[2]);
    for (int r = row; r < row + (h + cell_h - 1) / cell_h; ++r) rows.insert(r);
  }
  const std::regex kitty(R"(\x1b\[([0-9]+);[0-9]+H\x1b_Ga=T,i=1,[^;]*,r=([0-9]+),)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), kitty); it != std::sregex_iterator(); ++it) {
    const int row = std::stoi((*it)[1]) - 1;
    for (int r = row; r < row + std::stoi((*it)[2]); ++r) rows.insert(r);
  }
  return rows;
}

}  // namespace

// The help over the picture, on and then off: once it is gone, the screen is cleared and
// the picture sent again under every row it covered, in either kind of image, so that no
// cell it took shows the terminal's background or its text.
TEST_F(TerminalInPty, ThePictureIsSentAgainUnderTheHelpOnceItGoes) {
  const struct {
    const char* what;
    const char* answer;
  } cases[] = {
      {"sixel", "\x1b[?63;1;2;4;6;9;15;16;22;28c"},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c"},
  };
  for (const auto& c : cases) {
    std::thread typist;
    const Played played = Play(c.answer, {}, [&](int master) {
      typist = std::thread([master] {
        // On at 0.5 s and off at 1 s of a run that lasts 2.5 s of real time at least, so
        // that the drawing after it has 1.5 s to come on a loaded machine.
        for (int i = 0; i < 2; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          EXPECT_EQ(write(master, "\x1dh", 2), 2);
        }
      });
    });
    if (typist.joinable()) typist.join();
    EXPECT_EQ(played.status, 255) << c.what;
    // The help's last drawing (it is drawn again as the lines above it change), and the rows it took (each line from the first column).
    const std::string help = "this help, on and off";
    const size_t shown = played.output.rfind(help);
    ASSERT_NE(shown, std::string::npos) << c.what << ": no help";
    const size_t drawing = played.output.rfind("\x1b[2J", shown);
    ASSERT_NE(drawing, std::string::npos) << c.what;
    std::set<int> help_rows;
    const std::string with_help = played.output.substr(drawing, shown - drawing);
    const std::regex line("\x1b\\[([0-9]+);1H\x1b\\[0m");
    for (auto it = std::sregex_iterator(with_help.begin(), with_help.end(), line); it != std::sregex_iterator(); ++it) {
      help_rows.insert(std::stoi((*it)[1]) - 1);
    }
    ASSERT_GT(help_rows.size(), 10u) << c.what;
    // What came after it: the screen cleared, and images under every row the help took
    // that the picture has (80 x 25 cells of 8 x 16: the picture from row 0).
    const size_t cleared = played.output.find("\x1b[2J", shown);
    ASSERT_NE(cleared, std::string::npos) << c.what << ": the help never went";
    const size_t next = played.output.find("\x1b[2J", cleared + 1);
    const std::set<int> sent = ImageRows(played.output.substr(cleared, next - cleared), 16);
    const int picture_rows = std::string(c.what) == "sixel" ? 24 : 25;
    for (const int row : help_rows) {
      if (row < picture_rows) EXPECT_TRUE(sent.count(row)) << c.what << ": row " << row << " not sent again";
    }
  }
}
