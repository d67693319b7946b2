/*
 * Renders submitted pictures and writes them out on a separate thread. Submit copies its arguments
 * into one waiting slot under the mutex and wakes Loop, which swaps the slot out and does the slow
 * rendering and writing unlocked. Only the renderer's size and the painter's state carry over
 * between jobs.
 */
#include "host/terminal/terminal_drawer.h"

#include <algorithm>

#include "host/terminal/kitty_image.h"
#include "host/text/cp437.h"

namespace host::terminal {

void TerminalPainter::Paint(FrameRenderer& renderer, const TerminalPicture& picture, std::string* out) {
  const uint32_t* pixels = xrgb_.Convert(picture.indices.data(), picture.palette.data());
  const PixelSize image = renderer.ImageSize();
  if (picture.look == Look::kCrt && image.width > 0 && image.height > 0) {
    const CrtPicture::Rows rows =
        crt_.Render(pixels, PictureRenderer::kFrameWidth, PictureRenderer::kFrameHeight, image.width, image.height);
    renderer.RenderPicture(crt_.pixels(), rows.first, rows.last, out);
  } else {
    renderer.Render(pixels, out);
  }
}

void TerminalDrawer::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Loop(); });
}

void TerminalDrawer::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void TerminalDrawer::Submit(const TerminalPicture& picture, const std::vector<std::string>& status,
                            std::optional<TerminalSize> size) {
  {
    std::lock_guard lock(mutex_);
    waiting_.picture = picture;
    waiting_.status = status;
    // Without a new size the waiting one stays, so a resize from a job that was replaced before
    // being drawn still reaches Resize.
    if (size) waiting_.size = size;
    job_waiting_ = true;
  }
  wake_.notify_one();
}

void TerminalDrawer::Loop() {
  FrameRenderer& renderer = *renderer_;
  Job job;
  TerminalPainter painter;
  std::string out;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return job_waiting_ || stop_; });
      if (stop_) return;
      std::swap(job, waiting_);
      // The swap left the previous job's size in the slot; kept there, it would pass for a new one
      // at the next Submit and force another full redraw.
      waiting_.size.reset();
      job_waiting_ = false;
    }
    if (job.size) renderer.Resize(job.size->cols, job.size->rows, job.size->cell);
    out.clear();
    painter.Paint(renderer, job.picture, &out);
    // The lines change only with a size, when the screen is drawn anew: their backings then.
    if (backed_ && job.size) out += KittyImage::kStatusBackings;
    for (size_t i = 0; i < job.status.size(); ++i) {
      // A line may name a path (a screenshot's): never a control byte into the terminal.
      const std::string line = PrintableText(job.status[i]);
      out += "\x1b[" + std::to_string(i + 1) + ";1H\x1b[0m";
      if (backed_ && job.size) {
        // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx), plus the
        // two spaces around the line: "é!" is three bytes but gives 2 + 2 = 4 cells.
        const int cells = 2 + static_cast<int>(std::count_if(line.begin(), line.end(), [](char c) {
                            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                          }));
        out += KittyImage::StatusBacking(static_cast<int>(i) + 1, cells);
      }
      out += " " + line + " ";
    }
    if (!out.empty()) WriteAll(out);
  }
}

}  // namespace host::terminal
