#include "host/terminal/terminal_drawer.h"

#include "host/realtime/live_picture.h"
#include "host/text/cp437.h"

namespace host::terminal {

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
    if (size) waiting_.size = size;
    job_waiting_ = true;
  }
  wake_.notify_one();
}

void TerminalDrawer::Loop() {
  FrameRenderer& renderer = *renderer_;
  Job job;
  PixelPicture xrgb;
  std::string out;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return job_waiting_ || stop_; });
      if (stop_) return;
      std::swap(job, waiting_);
      waiting_.size.reset();
      job_waiting_ = false;
    }
    if (job.size) renderer.Resize(job.size->cols, job.size->rows, job.size->cell);
    const uint32_t* pixels = xrgb.Convert(job.picture.indices.data(), job.picture.palette.data());
    out.clear();
    renderer.Render(pixels, &out);
    for (size_t i = 0; i < job.status.size(); ++i) {
      // A line may name a path (a screenshot's): never a control byte into the terminal.
      out += "\x1b[" + std::to_string(i + 1) + ";1H\x1b[0m " + PrintableText(job.status[i]) + " ";
    }
    if (!out.empty()) WriteAll(out);
  }
}

}  // namespace host::terminal
