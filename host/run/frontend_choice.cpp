/*
 * Settles the front end by fixed preference; a named one is returned without consulting the
 * situation.
 */
#include "host/run/frontend_choice.h"

namespace host {

std::string ChooseFrontend(const std::string& requested, const Situation& situation) {
  if (requested != "auto") return requested;
  if (situation.display) return "window";
  if (situation.terminal) return "terminal";
  return "headless";
}

}  // namespace host
