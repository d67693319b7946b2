// quadshow: plays the show on an emulated PC in a window, a terminal, or headless.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/run/frontend_choice.h"
#include "host/run/options.h"
#include "host/session.h"
#include "host/terminal/terminal_session.h"
#include "host/driver/driver_loader.h"
#include "host/window/window_session.h"

namespace {

void OnSignal(int) { host::Session::RequestStop(); }

}  // namespace

int main(int argc, char** argv) {
  host::Options options;
  const int parsed = host::ParseOptions(argc, argv, &options);
  if (parsed >= 0) return parsed;

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);  // a closed terminal or ssh session ends the run as SIGTERM does
  // A closed pipe shows as a failed write, which the run reports, instead of killing it.
  std::signal(SIGPIPE, SIG_IGN);

  // auto: the window where there is a display and it opens, else the terminal where standard
  // input and output are terminals, else headless.
  const host::Situation situation = host::CurrentSituation();
  std::string frontend = host::ChooseFrontend(options.frontend, situation);
  std::unique_ptr<host::Session> session;
  if (frontend == "window") {
    std::string error;
    const QsDriver* driver = host::LoadWindowDriver(&error);
    if (driver != nullptr) {
      auto window = std::make_unique<host::WindowSession>(options, driver);
      error = window->Open();
      if (error.empty()) session = std::move(window);
    }
    if (session == nullptr && options.frontend == "window") {
      std::fprintf(stderr, "quadshow: --frontend window: %s\n", error.c_str());
      return host::kExitUsage;
    }
    if (session == nullptr) {
      frontend = situation.terminal ? "terminal" : "headless";
      std::fprintf(stderr, "quadshow: no window (%s): playing %s\n", error.c_str(),
                   situation.terminal ? "in the terminal" : "headless");
    }
  }
  if (frontend == "terminal") {
    const std::string why = host::terminal::TerminalSession::CannotStart();
    if (!why.empty()) {
      std::fprintf(stderr, "quadshow: --frontend terminal: %s\n", why.c_str());
      return host::kExitUsage;
    }
    host::terminal::TerminalSession terminal(std::move(options));
    return terminal.Run();
  }
  if (session == nullptr) {
    if (!options.keys) options.keys = "@14+1:Esc";
    // Nobody watches a headless run: one that could go on for ever ends instead.
    if (!options.until_ns) options.idle_limit_ns = host::kIdleLimitNs;
    session = std::make_unique<host::Session>(std::move(options));
    // A headless recording may take a while: one line of progress where stderr is a terminal.
    session->ShowRecordingProgress(true);
  }
  return session->Run();
}
