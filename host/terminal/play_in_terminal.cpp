/*
 * Asks CannotStart first, so a refusal is one line on standard error and kExitUsage, before a
 * session is built from the options.
 */
#include "host/terminal/play_in_terminal.h"

#include <cstdio>

#include "host/run/options.h"
#include "host/terminal/terminal_session.h"

namespace host {

int PlayInTerminal(Options options) {
  const std::string why = terminal::TerminalSession::CannotStart();
  if (!why.empty()) {
    std::fprintf(stderr, "quadshow: --frontend terminal: %s\n", why.c_str());
    return kExitUsage;
  }
  terminal::TerminalSession terminal(std::move(options));
  return terminal.Run();
}

}  // namespace host
