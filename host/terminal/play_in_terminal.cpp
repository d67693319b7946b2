/*
 * Asks first whether a terminal session can start: a non-empty reason is reported and returns
 * kExitUsage, otherwise the session's Run gives the exit status.
 */
#include "host/terminal/play_in_terminal.h"

#include <cstdio>

#include "host/run/message.h"
#include "host/run/options.h"
#include "host/terminal/terminal_session.h"

namespace host {

int PlayInTerminal(Options options) {
  const std::string why = terminal::TerminalSession::CannotStart();
  if (!why.empty()) {
    WriteMessage("quadshow: --frontend terminal: " + why);
    return kExitUsage;
  }
  terminal::TerminalSession terminal(std::move(options));
  return terminal.Run();
}

}  // namespace host
