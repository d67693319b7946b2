/*
 * Judges from the environment whether a display is named, an empty variable counting as unset, and
 * whether standard input and output are both terminals.
 */
#include <unistd.h>

#include <cstdlib>

#include "host/run/frontend_choice.h"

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

}  // namespace host
