// The overview: the whole 640 x 409 virtual screen, as video memory holds it, beside the
// 320 x 200 view the display shows, with the displayed window outlined on the virtual screen
// and each quadrant named with the picture drawn into it. Every pixel of both is shown as it
// is (no scaling inside the canvas), so that the canvas takes the display's pixel shape.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/files/png.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace host {

struct OverviewState {
  int view_x = 0, view_y = 0;            // the displayed window's corner on the virtual screen
  std::array<std::string, 4> pictures;   // the file each quadrant shows, "" for none known

  // Follows the show's events: the view moved, a picture drawn into a quadrant, the opening
  // transition turning the upper-left quadrant into the lower-left's picture, the closing one
  // wiping the lower-left quadrant, the quadrants cleared after it.
  void OnEvent(const platform::Event& event);
  bool operator==(const OverviewState&) const = default;
};

class Overview {
 public:
  static constexpr int kWidth = 1016;
  static constexpr int kHeight = 460;

  // Takes the virtual screen of m (video memory and the DAC) and the state to draw: true when
  // either differs from what was taken last (the first always does), and the canvas is to be
  // composed again. A frame whose picture stood still touched neither memory nor the DAC.
  bool Take(const platform::Machine& m, const OverviewState& state);
  // The next Take counts as changed.
  void Forget() { taken_ = false; }
  // The virtual screen taken last.
  const IndexedImage& virtual_screen() const { return virtual_screen_; }
  // Draws the canvas (kWidth x kHeight, 0x00RRGGBB) from what was taken last and the view.
  void Compose(const uint32_t* view_xrgb, bool view_blank, std::vector<uint32_t>* canvas) const {
    Compose(virtual_screen_, view_xrgb, view_blank, state_, canvas);
  }
  // Draws the canvas from a virtual screen, the view and a state.
  void Compose(const IndexedImage& virtual_screen, const uint32_t* view_xrgb, bool view_blank,
               const OverviewState& state, std::vector<uint32_t>* canvas) const;

 private:
  bool taken_ = false;
  IndexedImage virtual_screen_;
  OverviewState state_;
};

// A layer drawn for the view's place (width x height, 0xAARRGGBB), at the left of a wider one
// of the overview's shape, the rest transparent: stretched over the overview, its text keeps
// its own shape. The wider layer is OverviewLayerWidth(width) x height.
int OverviewLayerWidth(int width);
void WidenLayerForOverview(const uint32_t* layer, int width, int height, std::vector<uint32_t>* wide);

// Which quadrant (0 upper-left, 1 upper-right, 2 lower-left, 3 lower-right) holds (x, y), or
// -1 for the rows below them.
int QuadrantAt(int x, int y);

}  // namespace host
