/*
 * Turns a frame into canvas bytes and hands them to the page's script. Show picks a mode, asks the
 * picture's source whether anything moved and returns early if not; otherwise the pixels go out
 * through Present, PresentInLook or PagePresent directly. SetLook only raises look_changed_, which
 * the next view or text screen presented clears. ShowEnd draws the text screen from the machine
 * itself, without a frame, and Image answers by the mode Show last chose.
 */
#include "web/page_canvas.h"

#include <emscripten.h>

#include <algorithm>

#include "host/files/dump.h"
#include "platform/machine.h"
#include "platform/vga/registers.h"

namespace web {
namespace {

using platform::vga::kTextFrameHeight;
using platform::vga::kTextFrameWidth;

// clang-format off
// Rows [first, last) of the picture changed; it was made from a picture of src_width x
// src_height, whose place on the page it takes.
EM_JS(void, PagePresentRows, (const uint8_t* rgba, int width, int height, int src_width, int src_height, int first,
                              int last), {
  Module.quadshowFrame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, src_width, src_height,
                       first, last);
});
// clang-format on

void PagePresent(const uint8_t* rgba, int width, int height) {
  PagePresentRows(rgba, width, height, width, height, 0, height);
}

}  // namespace

void PageCanvas::SetLook(host::Look look, int width, int height) {
  if (look == look_ && width == look_width_ && height == look_height_) return;
  look_ = look;
  // Held at 1 or more, so the crt buffer has at least one pixel even when the place on the page
  // has shrunk to 0.
  look_width_ = std::max(1, width);
  look_height_ = std::max(1, height);
  look_changed_ = true;
}

void PageCanvas::PresentInLook(const uint32_t* xrgb, int width, int height) {
  look_changed_ = false;
  if (look_ != host::Look::kCrt) {
    // A copy, because Present converts pixels_ in place and the caller's pixels must stay
    // 0x00RRGGBB.
    pixels_.assign(xrgb, xrgb + static_cast<size_t>(width) * height);
    Present(width, height);
    return;
  }
  const host::CrtPicture::Rows rows = crt_.Render(xrgb, width, height, look_width_, look_height_);
  crt_rgba_.resize(static_cast<size_t>(look_width_) * look_height_);
  const uint32_t* made = crt_.pixels();
  // Rows outside the range keep the words converted for earlier pictures. With a look width of
  // 1600 and rows [10, 12), i runs from 16000 up to 19200.
  for (size_t i = static_cast<size_t>(rows.first) * look_width_; i < static_cast<size_t>(rows.last) * look_width_; ++i) {
    crt_rgba_[i] = Rgba(made[i]);
  }
  // An empty range goes out as first to first: the page is still called, with no row to redraw.
  PagePresentRows(reinterpret_cast<const uint8_t*>(crt_rgba_.data()), look_width_, look_height_, width, height,
                  rows.first, rows.empty() ? rows.first : rows.last);
}

bool PageCanvas::Show(const platform::FrameSource& frame, bool overview, const host::OverviewState& state) {
  const Mode mode = frame.Text() && !overview ? Mode::kText : overview ? Mode::kOverview : Mode::kView;
  const bool switched = mode != mode_;
  mode_ = mode;
  overview_ = overview;
  if (mode == Mode::kView) {
    if (switched) live_.Forget();
    // Take stands first so that live_ follows the frame even when the look alone forces a new
    // picture.
    if (!live_.Take(frame) && !look_changed_) return false;
    width_ = host::LivePicture::kWidth;
    if (look_ == host::Look::kCrt) {
      PresentInLook(live_.Xrgb(), host::LivePicture::kWidth, host::LivePicture::kHeight);
      return true;
    }
    look_changed_ = false;
    // Both branches give finished canvas words, so they bypass Present, whose conversion would
    // swap red and blue.
    const uint32_t* pixels = live_.blank() ? view_.Fill(0xFF000000u) : view_.Convert(live_.indices().data(), Table());
    PagePresent(reinterpret_cast<const uint8_t*>(pixels), host::LivePicture::kWidth, host::LivePicture::kHeight);
    return true;
  }
  if (mode == Mode::kOverview) {
    // The window's overview: the virtual screen with its quadrants named and the view
    // outlined, beside the view as the display shows it.
    if (switched) {
      live_.Forget();
      overview_canvas_.Forget();
    }
    // The view and the virtual screen (with the hidden quadrants) beside it, both compared.
    const bool view_changed = live_.Take(frame);
    if (live_.still() && !switched) return false;
    // The overview's Take must stay the left operand: after a changed view it would otherwise be
    // skipped, and Compose would draw from an outdated virtual screen.
    if (!overview_canvas_.Take(machine_, state) && !view_changed) return false;
    overview_canvas_.Compose(live_.Xrgb(), live_.blank(), &pixels_);
    width_ = host::Overview::kWidth;
    Present(host::Overview::kWidth, host::Overview::kHeight);
    return true;
  }
  // A switch presents even at an equal generation, since the canvas was showing another mode.
  if (!switched && frame.TextGeneration() == generation_ && !look_changed_) return false;
  generation_ = frame.TextGeneration();
  width_ = host::LivePicture::kWidth;
  text_.resize(static_cast<size_t>(kTextFrameWidth) * kTextFrameHeight);
  frame.TextXrgb(text_.data());
  PresentInLook(text_.data(), kTextFrameWidth, kTextFrameHeight);
  return true;
}

void PageCanvas::ShowEnd() {
  if (!machine_.vga.ShowsText()) return;
  text_.resize(static_cast<size_t>(kTextFrameWidth) * kTextFrameHeight);
  machine_.vga.ComposeText(text_.data(), machine_.frame_index());
  PresentInLook(text_.data(), kTextFrameWidth, kTextFrameHeight);
}

host::IndexedImage PageCanvas::Image() const {
  switch (mode_) {
    case Mode::kView: return live_.have() ? live_.Image() : host::IndexedImage{};
    case Mode::kOverview: return overview_canvas_.virtual_screen();
    default: return {};  // the text screen is not an indexed picture
  }
}

const uint32_t* PageCanvas::Table() {
  const std::vector<uint32_t>& palette = live_.palette();
  // Indices past the palette's end become opaque black, 0xFF000000. A palette entry 0x00112233
  // becomes 0xFF332211.
  for (size_t i = 0; i < table_.size(); ++i) table_[i] = Rgba(i < palette.size() ? palette[i] : 0);
  return table_.data();
}

void PageCanvas::Present(int width, int height) {
  // Converts in place, so pixels_ must be filled afresh before each call; a second pass would swap
  // red and blue again.
  for (uint32_t& c : pixels_) c = Rgba(c);
  PagePresent(reinterpret_cast<const uint8_t*>(pixels_.data()), width, height);
}

}  // namespace web
