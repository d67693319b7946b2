// The interface of the terminal module, quadshow-terminal.so: the one piece of quadshow that
// links libchafa (and GLib with it), loaded only when a run plays in the terminal, so that
// every other run starts without them. The module and the program are built together, so
// the interface is a C++ class; kRendererInterface guards against a module of another build.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/terminal/picture_renderer.h"

namespace host::terminal {

constexpr int kRendererInterface = 4;
constexpr const char* kTerminalModule = "quadshow-terminal.so";
constexpr const char* kRendererFactory = "quadshow_make_frame_renderer";

// What PictureRenderer does, behind the module's boundary.
class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  virtual void Resize(int cols, int rows, PixelSize cell) = 0;
  virtual void Render(const uint32_t* frame, std::string* out) = 0;
  virtual PixelSize ImageSize() const = 0;
  virtual void RenderPicture(const uint32_t* picture, int first_row, int end_row, std::string* out) = 0;
};

using MakeFrameRenderer = FrameRenderer* (*)(int interface, RenderMode mode);

// A renderer from the module, or null with a one-line reason in *error.
std::unique_ptr<FrameRenderer> LoadFrameRenderer(RenderMode mode, std::string* error);

}  // namespace host::terminal
