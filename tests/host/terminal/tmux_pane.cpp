/*
 * Runs a program in a tmux server of its own and turns what its pane shows into colours that can
 * be measured. Each pane operation starts a tmux client through one helper, which forks, reads the
 * client's output to its end and reaps it. A capture taken with colours is parsed into cells, each
 * holding one mean colour mixed from foreground and background by how much its symbol covers. The
 * bounding box of the coloured cells then places a reference picture over the grid, so the two can
 * be compared cell by cell. Failed commands show up as empty or unexpected text, since exit
 * statuses are dropped.
 */
#include "tests/host/terminal/tmux_pane.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "host/text/cp437.h"
#include "tests/support/test_machine.h"

namespace testing_support {
namespace {

// Runs a program with its standard output read back; standard input and error closed.
std::string Output(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    // Descriptor 1 now holds the write end, so both original descriptors can go; the program sees
    // the pipe as its standard output alone.
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stderr);
    // Set after the fork, so the test process keeps its own locale.
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached when execvp fails. _exit skips the exit handlers and stdio buffers copied from the
    // test process; the parent then reads an empty string.
    _exit(127);
  }
  // The parent's write end must be closed before the loop: while it is open, read would wait for
  // more instead of reporting the end.
  close(pipe_fds[1]);
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  // Waiting comes after reading to the end, as a child blocked on a full pipe would not exit.
  waitpid(pid, &status, 0);
  return out;
}

// The 256-colour palette: 16 base colours, a 6x6x6 cube, then 24 greys. For n = 208 the cube index
// is 192, giving steps 5, 2 and 0, so {255, 135, 0}; the greys run from 8 (232) to 238 (255).
Rgb Color256(int n) {
  static const Rgb kBase[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  if (n < 16) return kBase[n];
  if (n < 232) {
    static const int kSteps[6] = {0, 95, 135, 175, 215, 255};
    n -= 16;
    return {kSteps[n / 36], kSteps[n / 6 % 6], kSteps[n % 6]};
  }
  const int v = 8 + (n - 232) * 10;
  return {v, v, v};
}

// How much of a cell a symbol covers with its foreground colour.
double Coverage(char32_t c) {
  if (c == U' ') return 0;
  if (c >= 0x1FB00 && c <= 0x1FB3B) {  // sextants: six parts, less the ones that are halves
    // The bits of n are the parts set. The code points leave out the left half (21) and the right
    // half (42), so n steps over each; the second test needs the already raised n. U+1FB28 gives
    // 41, then 42, then 43, which has four bits set: 4/6.
    int n = static_cast<int>(c - 0x1FB00) + 1;
    if (n >= 21) ++n;
    if (n >= 42) ++n;
    return std::popcount(static_cast<unsigned>(n)) / 6.0;
  }
  if (c >= 0x2581 && c <= 0x2588) return (c - 0x2580) / 8.0;  // lower eighths, full block
  if (c >= 0x2589 && c <= 0x258F) return (0x2590 - c) / 8.0;  // left eighths
  switch (c) {
    case 0x2580: case 0x2590: case 0x259A: case 0x259E: return 0.5;
    case 0x2594: case 0x2595: return 1 / 8.0;
    case 0x2591: return 0.25;
    case 0x2592: return 0.5;
    case 0x2593: return 0.75;
    case 0x2596: case 0x2597: case 0x2598: case 0x259D: return 0.25;
    case 0x2599: case 0x259B: case 0x259C: case 0x259F: return 0.75;
    // Letters and other symbols count as half covered, an estimate.
    default: return 0.5;
  }
}

}  // namespace

TmuxPane::TmuxPane(int cols, int rows, const std::string& command) {
  // The process id separates test processes running at once, the counter the panes within one
  // process.
  static std::atomic<int> counter{0};
  socket_ = "quadshow-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  config_ = MakeTempDir("tmux") + "/tmux.conf";
  // No status line, so the pane has the whole window; no wait after Esc.
  std::ofstream(config_) << "set -g status off\nset -g escape-time 0\n";
  // The temporary stream above is closed at the end of its statement, so the configuration is
  // complete when this first command starts the server. With -d no terminal is needed.
  Tmux({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), command});
}

// The socket name limits this to the pane's own server; other tmux sessions go on.
TmuxPane::~TmuxPane() { Tmux({"kill-server"}); }

bool TmuxPane::Available() { return Output({"tmux", "-V"}).rfind("tmux ", 0) == 0; }

std::string TmuxPane::Tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-u", "-L", socket_, "-f", config_};
  argv.insert(argv.end(), args.begin(), args.end());
  return Output(argv);
}

std::string TmuxPane::Capture(bool colours) const {
  // -N keeps trailing blanks, so coloured blanks at a row's end still become cells.
  return colours ? Tmux({"capture-pane", "-p", "-e", "-N"}) : Tmux({"capture-pane", "-p"});
}

void TmuxPane::SendKeys(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"send-keys"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxPane::Resize(int cols, int rows) const {
  Tmux({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

bool TmuxPane::AlternateScreen() const {
  return Tmux({"display-message", "-p", "#{alternate_on}"}).rfind("1", 0) == 0;
}

std::string TmuxPane::Title() const {
  std::string title = Tmux({"display-message", "-p", "#{pane_title}"});
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

// Reads the first entry of the kernel's list of the shell's children. A failed tmux call, a
// vanished shell or an empty list all give 0.
pid_t TmuxPane::ChildPid() const {
  const std::string shell = Tmux({"display-message", "-p", "#{pane_pid}"});
  const int pid = std::atoi(shell.c_str());
  if (pid <= 0) return 0;
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = 0;
  children >> child;
  return child;
}

// Colours and reverse carry over from row to row until a sequence changes them. A newline at the
// capture's end leaves an empty last row, and an empty capture gives one empty row.
std::vector<std::vector<Cell>> ParseCapture(const std::string& capture) {
  std::vector<std::vector<Cell>> rows(1);
  Rgb fg{229, 229, 229}, bg{0, 0, 0};
  bool fg_set = false, bg_set = false, reverse = false;
  std::string_view text = capture;
  while (!text.empty()) {
    if (text[0] == '\n') {
      rows.emplace_back();
      text.remove_prefix(1);
      continue;
    }
    if (text[0] == '\x1b') {
      // end is the index of the sequence's last byte. Sequences other than SGR are dropped, and
      // one cut off by the capture's end takes the rest of the text.
      size_t end = 1;
      if (text.size() > 1 && text[1] == '[') {
        end = 2;
        while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E)) ++end;
        if (end < text.size() && text[end] == 'm') {
          std::vector<int> p;
          int value = 0;
          bool any = false;
          // The loop includes the final m, which closes the last parameter: "1;31m" gives 1 and
          // 31, and a bare "m" gives 0, a reset.
          for (size_t i = 2; i <= end; ++i) {
            if (text[i] >= '0' && text[i] <= '9') {
              value = value * 10 + (text[i] - '0');
              any = true;
            } else {
              p.push_back(any ? value : 0);
              value = 0;
              any = false;
            }
          }
          for (size_t i = 0; i < p.size(); ++i) {
            const int v = p[i];
            if (v == 0) {
              fg_set = bg_set = reverse = false;
            } else if (v == 7) {
              reverse = true;
            } else if (v == 27) {
              reverse = false;
            } else if (v >= 30 && v <= 37) {
              fg = Color256(v - 30), fg_set = true;
            } else if (v >= 90 && v <= 97) {
              fg = Color256(v - 90 + 8), fg_set = true;
            } else if (v >= 40 && v <= 47) {
              bg = Color256(v - 40), bg_set = true;
            } else if (v >= 100 && v <= 107) {
              bg = Color256(v - 100 + 8), bg_set = true;
            } else if (v == 39) {
              fg_set = false;
            } else if (v == 49) {
              bg_set = false;
            } else if ((v == 38 || v == 48) && i + 2 < p.size()) {
              // The extra values are skipped here, or they would be read as codes themselves: the
              // 7 in 38;5;7 would switch reverse on.
              Rgb c;
              if (p[i + 1] == 2 && i + 4 < p.size()) {
                c = {p[i + 2], p[i + 3], p[i + 4]};
                i += 4;
              } else {
                c = Color256(p[i + 2]);
                i += 2;
              }
              (v == 38 ? fg : bg) = c;
              (v == 38 ? fg_set : bg_set) = true;
            }
          }
        }
      }
      text.remove_prefix(std::min(end + 1, text.size()));
      continue;
    }
    char32_t c = 0;
    size_t used = host::DecodeUtf8(text, &c);
    // A byte that does not decode becomes one '?' cell, so the loop moves on and later columns
    // stay in place.
    if (used == 0) used = 1, c = U'?';
    text.remove_prefix(used);
    Cell cell;
    cell.ch = c;
    cell.coloured = fg_set || bg_set;
    const Rgb f = fg_set ? fg : Rgb{229, 229, 229}, b = bg_set ? bg : Rgb{0, 0, 0};
    // Defaults are filled in before the swap, so reverse without colours shows black on light
    // grey, though such a cell does not count as coloured.
    const Rgb shown_fg = reverse ? b : f, shown_bg = reverse ? f : b;
    const double k = Coverage(c);
    // Adding 0.5 rounds to nearest: a lower half block in red 205 on black gives 102.5 + 0.5 =
    // 103.
    cell.mean = {static_cast<int>(shown_fg.r * k + shown_bg.r * (1 - k) + 0.5),
                 static_cast<int>(shown_fg.g * k + shown_bg.g * (1 - k) + 0.5),
                 static_cast<int>(shown_fg.b * k + shown_bg.b * (1 - k) + 0.5)};
    rows.back().push_back(cell);
  }
  return rows;
}

Box ColouredBox(const std::vector<std::vector<Cell>>& cells) {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (int y = 0; y < static_cast<int>(cells.size()); ++y) {
    for (int x = 0; x < static_cast<int>(cells[y].size()); ++x) {
      if (!cells[y][x].coloured) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  // x1 is still -1 when no cell was coloured. Otherwise both ends are inclusive, hence the + 1
  // below: columns 3 to 7 make 5.
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Image ReadPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  Image image;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  // The format must be set before PNG_IMAGE_SIZE, which depends on it. Either failure returns
  // width 0, which CellDifference tests for.
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return {};
  return image;
}

// The rectangle must lie within the image, as nothing is clipped. Rows are copied singly because
// the two widths may differ.
Image Crop(const Image& image, int x, int y, int w, int h) {
  Image out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  for (int row = 0; row < h; ++row) {
    std::copy_n(&image.rgb[(static_cast<size_t>(y + row) * image.width + x) * 3], w * 3,
                &out.rgb[static_cast<size_t>(row) * w * 3]);
  }
  return out;
}

double CellDifference(const std::vector<std::vector<Cell>>& cells, const Box& box, const Image& picture) {
  // With nothing to compare, the result is the largest difference.
  if (box.cols == 0 || picture.width == 0) return 255;
  std::vector<double> differences;
  for (int r = 0; r < box.rows; ++r) {
    for (int c = 0; c < box.cols; ++c) {
      // Neighbouring cells share their bounds, so no pixel is lost: 10 pixels over 4 cells split
      // at 0, 2, 5, 7 and 10. The max gives a cell at least one pixel when the picture has fewer
      // pixels than the box has cells.
      const int px0 = c * picture.width / box.cols, px1 = std::max(px0 + 1, (c + 1) * picture.width / box.cols);
      const int py0 = r * picture.height / box.rows, py1 = std::max(py0 + 1, (r + 1) * picture.height / box.rows);
      double mean[3] = {0, 0, 0};
      for (int y = py0; y < py1; ++y) {
        for (int x = px0; x < px1; ++x) {
          for (int k = 0; k < 3; ++k) mean[k] += picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + k];
        }
      }
      const double n = (px1 - px0) * (py1 - py0);
      const auto& row = cells[box.y + r];
      // Cells past the end of a short row count as black.
      const Rgb shown = box.x + c < static_cast<int>(row.size()) ? row[box.x + c].mean : Rgb{};
      differences.push_back(
          (std::abs(mean[0] / n - shown.r) + std::abs(mean[1] / n - shown.g) + std::abs(mean[2] / n - shown.b)) / 3);
    }
  }
  // nth_element sorts just enough to place the median, the upper middle one for an even count: 1,
  // 2, 3, 90 gives 3, so a few bad cells weigh little.
  std::nth_element(differences.begin(), differences.begin() + differences.size() / 2, differences.end());
  return differences[differences.size() / 2];
}

double CellBrightness(const std::vector<std::vector<Cell>>& cells, const Box& box) {
  if (box.cols == 0) return 0;
  double sum = 0;
  for (int r = 0; r < box.rows; ++r) {
    for (int c = 0; c < box.cols; ++c) {
      const auto& row = cells[box.y + r];
      // A missing cell adds nothing but stays in the divisor, so it counts as black.
      if (box.x + c >= static_cast<int>(row.size())) continue;
      const Rgb m = row[box.x + c].mean;
      sum += (m.r + m.g + m.b) / 3.0;
    }
  }
  return sum / (box.cols * box.rows);
}

}  // namespace testing_support
