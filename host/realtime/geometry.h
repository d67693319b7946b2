// Where the show's picture goes on a host surface (a window, a page's canvas, a video).
//
// The rule, one for every front end: every emulated row has the same whole number of
// output rows; with the aspect on, a pixel is 6/5 as tall as wide, as on the 4:3 CRT
// (320 x 200 fills 1600 x 1200 at 6 rows a row), and the width follows, rounded; the picture
// is centred and the rest of the surface is black. A surface too small for one output row
// a row gets the largest picture of the right shape that fits.
#pragma once

#include "host/run/presentation.h"

namespace host {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

// Output width of src_w pixels shown scale rows tall each.
int ScaledWidth(int src_w, int scale, bool aspect);

// The picture's place on a surface of out_w x out_h. Without whole_rows (for pictures of
// the host's own, such as the overview) the picture fills the surface, its shape kept.
Rect FitPicture(int src_w, int src_h, int out_w, int out_h, bool aspect, bool whole_rows = true);

// How a picture fills a surface (Scaling, host/run/presentation.h): kInteger, every row the
// same whole number of rows; kSharp, the largest 4:3 (or square-pixel) picture that fits,
// made from the picture at the largest whole number of rows a row (exact where that fills)
// interpolated linearly to the size (sharp bilinear); kAuto, whole rows where they fill at
// least kWholeRowsShare of the height that sharp fills, else sharp.
constexpr double kWholeRowsShare = 0.85;

struct Placement {
  Rect rect;
  bool sharp = false;  // rect is no whole multiple of the picture: prescale, then interpolate
};

// Where a picture goes under a scaling rule; with aspect, pixels 6/5 as tall as wide.
Placement PlacePicture(int src_w, int src_h, int out_w, int out_h, bool aspect, Scaling scaling);

// The surface for a picture shown scale rows a row.
Size PictureSize(int src_w, int src_h, int scale, bool aspect);

// The largest scale whose surface fits in avail_w x avail_h with a margin of a tenth kept
// free (window borders, panels); at least 1.
int LargestScale(int src_w, int src_h, int avail_w, int avail_h, bool aspect);

}  // namespace host
