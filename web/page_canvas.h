// What the page's canvas shows: the display's picture, the overview (the whole virtual
// screen beside the view) or the text screen, as bytes R, G, B, A handed to page.js
// (quadshowFrame).
//
// Invariants:
// - A picture is handed over only when it differs from what the canvas shows: the display's
//   picture through the live picture (composed only when its generation moved, converted
//   only where rows changed), the overview when its view or virtual screen changed (as the
//   window's), the text screen when its generation moved, any of them when the overview
//   was switched on or off.
// - The text screen shows while the adapter is in text mode, unless the overview is asked.
// - In the crt look the display's picture and the text screen are made at the size of the
//   canvas's place (host/render/look.h), only their rows that changed handed over; the
//   overview stays plain.
#pragma once

#include "platform/machine.h"

#include <array>
#include <cstdint>
#include <vector>

#include "host/files/png.h"
#include "host/realtime/live_picture.h"
#include "host/realtime/overview.h"
#include "host/render/look.h"
#include "platform/host.h"

namespace web {

// A canvas pixel of a 0x00RRGGBB one: bytes R, G, B, A are the little-endian word 0xAABBGGRR.
inline uint32_t Rgba(uint32_t xrgb) { return 0xFF000000u | (xrgb & 0xFF) << 16 | (xrgb & 0xFF00) | (xrgb >> 16 & 0xFF); }

class PageCanvas {
 public:
  // machine: the run's, as its session gives it (Session::machine), read for the overview
  // and the text screen at the end.
  explicit PageCanvas(const platform::Machine& machine) : machine_(machine) {}
  // The frame's picture, or with `overview` the overview of it, to the canvas when it differs
  // from what the canvas shows; returns whether it was handed over.
  bool Show(const platform::FrameSource& frame, bool overview, const host::OverviewState& state);
  // The text screen the PC returned to once the run has ended, if it did.
  void ShowEnd();
  // Whether the overview was asked at the last Show.
  bool overview() const { return overview_; }
  // The width of the picture shown (the display's or the overview's), for the bar under it.
  int width() const { return width_; }
  // The picture last presented as an indexed image (none for the text screen).
  host::IndexedImage Image() const;
  // The look, and the size in device pixels of the picture's place; a change shows at the
  // next Show, whether the picture changed or not.
  void SetLook(host::Look look, int width, int height);
  bool look_changed() const { return look_changed_; }
  host::Look look() const { return look_; }

 private:
  enum class Mode { kNothing, kView, kOverview, kText };
  // The palette of the live picture as canvas pixels.
  const uint32_t* Table();
  // pixels_ (0x00RRGGBB, width x height) to the canvas.
  void Present(int width, int height);
  // A picture of 0x00RRGGBB pixels to the canvas in the look asked.
  void PresentInLook(const uint32_t* xrgb, int width, int height);

  Mode mode_ = Mode::kNothing;
  bool overview_ = false;
  int width_ = host::LivePicture::kWidth;
  host::LivePicture live_;
  host::PixelPicture view_;                  // the display's picture as canvas pixels
  std::array<uint32_t, 256> table_{};        // the palette as canvas pixels
  uint64_t generation_ = 0;                  // of the text screen shown
  host::Overview overview_canvas_;
  std::vector<uint32_t> pixels_;             // the overview or the text screen, as canvas pixels
  const platform::Machine& machine_;
  std::vector<uint32_t> text_;               // the text screen, 0x00RRGGBB
  host::Look look_ = host::Look::kPlain;
  int look_width_ = 1600, look_height_ = 1200;
  bool look_changed_ = false;
  host::CrtPicture crt_;
  std::vector<uint32_t> crt_rgba_;           // crt_ as canvas pixels
};

}  // namespace web
