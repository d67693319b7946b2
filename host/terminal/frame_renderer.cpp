/*
 * Looks up the terminal module's factory and asks it for a renderer; a null factory returns early
 * with *error left to LoadModuleSymbol, a null renderer fills it here.
 */
#include "host/terminal/frame_renderer.h"

#include "host/driver/module.h"

namespace host::terminal {

std::unique_ptr<FrameRenderer> LoadFrameRenderer(RenderMode mode, std::string* error) {
  auto make = reinterpret_cast<MakeFrameRenderer>(LoadModuleSymbol(kTerminalModule, kRendererFactory, error));
  if (make == nullptr) return nullptr;
  std::unique_ptr<FrameRenderer> renderer(make(kRendererInterface, mode));
  if (renderer == nullptr) *error = std::string(kTerminalModule) + " belongs to another build of quadshow";
  return renderer;
}

}  // namespace host::terminal
