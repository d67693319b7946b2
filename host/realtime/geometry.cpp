/*
 * Fits a picture to a surface, by a whole number of rows where one fits and otherwise by the
 * picture's shape as a ratio. The scaling choice fits it both ways and compares the two heights.
 */
#include "host/realtime/geometry.h"

#include <algorithm>

namespace host {

int ScaledWidth(int src_w, int scale, bool aspect) {
  if (!aspect) return src_w * scale;
  // Adding 3, half of the divisor, does the rounding: 320 at scale 1 gives 1603 / 6 = 267.
  return (src_w * scale * 5 + 3) / 6;  // rounded to the nearest
}

Rect FitPicture(int src_w, int src_h, int out_w, int out_h, bool aspect, bool whole_rows) {
  if (src_w <= 0 || src_h <= 0 || out_w <= 0 || out_h <= 0) return {};
  int scale = whole_rows ? out_h / src_h : 0;
  while (scale > 0 && ScaledWidth(src_w, scale, aspect) > out_w) --scale;
  Rect r;
  if (scale > 0) {
    r.w = ScaledWidth(src_w, scale, aspect);
    r.h = src_h * scale;
  } else {
    // Smaller than one row a row, or free: the shape kept, the rows unequal.
    const double shape = aspect ? src_w * 5.0 / (src_h * 6.0) : static_cast<double>(src_w) / src_h;
    // Each side is derived from the surface's other side and then capped, so the tighter one
    // decides: 320 x 200 with aspect on 1920 x 1080 gives 1440 x 1080.
    r.w = std::min(out_w, static_cast<int>(out_h * shape + 0.5));
    r.h = std::min(out_h, static_cast<int>(out_w / shape + 0.5));
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
  }
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

Placement PlacePicture(int src_w, int src_h, int out_w, int out_h, bool aspect, Scaling scaling) {
  const Rect whole = FitPicture(src_w, src_h, out_w, out_h, aspect, true);
  if (scaling == Scaling::kInteger) return {whole, whole.h % src_h != 0};
  const Rect filled = FitPicture(src_w, src_h, out_w, out_h, aspect, false);
  // On 1280 x 720, 320 x 200 reaches 600 rows, under 0.85 x 720 = 612, so the filled picture is
  // used; on 1920 x 1080, 1000 of 1080 rows is enough.
  if (scaling == Scaling::kAuto && whole.h >= src_h && whole.h >= kWholeRowsShare * filled.h) return {whole, false};
  // Where the filled height is a whole multiple, the whole-rows picture is the same size.
  if (filled.h == whole.h) return {whole, false};
  return {filled, true};
}

Size PictureSize(int src_w, int src_h, int scale, bool aspect) {
  return {ScaledWidth(src_w, scale, aspect), src_h * scale};
}

int LargestScale(int src_w, int src_h, int avail_w, int avail_h, bool aspect) {
  // 1920 x 1080 leaves 1728 x 972, so 320 x 200 stops at scale 4: scale 5 needs 1000 rows.
  const int w = avail_w - avail_w / 10, h = avail_h - avail_h / 10;
  int scale = 1;
  while (ScaledWidth(src_w, scale + 1, aspect) <= w && src_h * (scale + 1) <= h) ++scale;
  return scale;
}

}  // namespace host
