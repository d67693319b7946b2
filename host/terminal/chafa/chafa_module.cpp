// The terminal module's entry point: PictureRenderer, which links libchafa, behind the
// FrameRenderer interface.
#include "host/terminal/frame_renderer.h"
#include "host/terminal/picture_renderer.h"

namespace {

// Each override forwards to the PictureRenderer held by value, so nothing is kept here and both
// live and end together.
class ChafaRenderer final : public host::terminal::FrameRenderer {
 public:
  explicit ChafaRenderer(host::terminal::RenderMode mode) : renderer_(mode) {}
  void Resize(int cols, int rows, host::terminal::PixelSize cell) override { renderer_.Resize(cols, rows, cell); }
  void Render(const uint32_t* frame, std::string* out) override { renderer_.Render(frame, out); }
  host::terminal::PixelSize ImageSize() const override { return renderer_.ImageSize(); }
  void RenderPicture(const uint32_t* picture, int first_row, int end_row, std::string* out) override {
    renderer_.RenderPicture(picture, first_row, end_row, out);
  }

 private:
  host::terminal::PictureRenderer renderer_;
};

}  // namespace

// C linkage and default visibility keep the symbol findable under this plain name. The object
// comes from new and no pointer to it stays here, so it belongs to the caller.
extern "C" __attribute__((visibility("default"))) host::terminal::FrameRenderer* quadshow_make_frame_renderer(
    int interface, host::terminal::RenderMode mode) {
  // Checked before anything is built: virtual calls through a differently declared FrameRenderer
  // would be undefined.
  if (interface != host::terminal::kRendererInterface) return nullptr;
  return new ChafaRenderer(mode);
}
