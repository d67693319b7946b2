// Test support: a tmux server of its own with one pane of a fixed size, what the pane shows
// read back with its colours, and the pane's picture compared with a reference image.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class TmuxPane {
 public:
  // Runs command (a shell command line) in a new pane of cols x rows.
  TmuxPane(int cols, int rows, const std::string& command);
  ~TmuxPane();  // ends the server and everything in it
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  static bool Available();

  // What the pane shows, one line a row; with colours, as SGR sequences.
  std::string Capture(bool colours) const;
  void SendKeys(const std::vector<std::string>& keys) const;
  void Resize(int cols, int rows) const;
  // Whether the pane shows its alternate screen.
  bool AlternateScreen() const;
  // The pane's title, which a program may set with escape sequences.
  std::string Title() const;
  // The process the pane's shell runs now (0 when none).
  pid_t ChildPid() const;

 private:
  std::string Tmux(const std::vector<std::string>& args) const;
  std::string socket_;
  std::string config_;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// One cell of a capture: its character and the colours it shows, mixed as its symbol
// covers it (a sextant with two of six parts set is 1/3 foreground).
struct Cell {
  char32_t ch = U' ';
  bool coloured = false;  // colours set explicitly, not the terminal's defaults
  Rgb mean;
};
std::vector<std::vector<Cell>> ParseCapture(const std::string& capture);

// The cells with explicit colours: the bounding rectangle (x, y, cols, rows), 0 when none.
struct Box {
  int x = 0, y = 0, cols = 0, rows = 0;
};
Box ColouredBox(const std::vector<std::vector<Cell>>& cells);

// A picture as 8-bit RGB.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
Image ReadPng(const std::string& path);
// The rectangle (x, y, w, h) of image.
Image Crop(const Image& image, int x, int y, int w, int h);

// The median over the cells of box of the difference per channel (0 to 255) between each
// cell and the part of picture it shows.
double CellDifference(const std::vector<std::vector<Cell>>& cells, const Box& box, const Image& picture);
// The mean brightness (0 to 255) of the cells of box.
double CellBrightness(const std::vector<std::vector<Cell>>& cells, const Box& box);

}  // namespace testing_support
