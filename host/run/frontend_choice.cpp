#include "host/run/frontend_choice.h"

#include <unistd.h>

#include <cstdlib>

namespace host {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

Situation CurrentSituation() {
  return {Set("DISPLAY") || Set("WAYLAND_DISPLAY"), isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)};
}

std::string ChooseFrontend(const std::string& requested, const Situation& situation) {
  if (requested != "auto") return requested;
  if (situation.display) return "window";
  if (situation.terminal) return "terminal";
  return "headless";
}

}  // namespace host
