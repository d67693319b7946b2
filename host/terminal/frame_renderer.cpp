/*
 * Settles how to draw from the options, the environment and the locale, then passes such a mode to
 * the factory found in the terminal module, which builds the renderer.
 */
#include "host/terminal/frame_renderer.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/driver/module.h"
#include "host/run/options.h"

namespace host::terminal {
namespace {

std::string_view Env(const char* name) {
  // A string_view must not be built from null, so an unset variable reads as empty.
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

RenderMode ChooseRenderMode(const Options& options) {
  RenderMode mode;
  const std::string& colors = options.terminal_colors;
  if (colors == "truecolor") {
    mode.colors = Colors::kTruecolor;
  } else if (colors == "256") {
    mode.colors = Colors::k256;
  } else if (colors == "16") {
    mode.colors = Colors::k16;
  } else {
    // Any other option value lands here. COLORTERM goes first: TERM=xterm-256color alone gives
    // k256, but with COLORTERM=truecolor it gives kTruecolor.
    const std::string_view colorterm = Env("COLORTERM"), term = Env("TERM");
    if (colorterm == "truecolor" || colorterm == "24bit" || term.ends_with("-direct")) {
      mode.colors = Colors::kTruecolor;
    } else if (term.find("256") != std::string_view::npos) {
      mode.colors = Colors::k256;
    } else {
      mode.colors = Colors::k16;
    }
  }
  // Must precede nl_langinfo: a program starts in the "C" locale, whatever the environment says.
  std::setlocale(LC_CTYPE, "");
  mode.unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (options.terminal_graphics == "sixel") mode.graphics = Graphics::kSixel;
  if (options.terminal_graphics == "kitty") mode.graphics = Graphics::kKitty;
  return mode;
}

std::unique_ptr<FrameRenderer> LoadFrameRenderer(RenderMode mode, std::string* error) {
  // The cast is unchecked, so the module's function must match MakeFrameRenderer exactly.
  auto make = reinterpret_cast<MakeFrameRenderer>(LoadModuleSymbol(kTerminalModule, kRendererFactory, error));
  if (make == nullptr) return nullptr;
  std::unique_ptr<FrameRenderer> renderer(make(kRendererInterface, mode));
  if (renderer == nullptr) *error = std::string(kTerminalModule) + " belongs to another build of quadshow";
  return renderer;
}

}  // namespace host::terminal
