// quadshow: plays the show on an emulated PC in a window, a terminal, or headless.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/options.h"
#include "host/session.h"
#include "host/window/driver_loader.h"
#include "host/window/window_session.h"

namespace {

void OnSignal(int) { host::Session::RequestStop(); }

}  // namespace

int main(int argc, char** argv) {
  host::Options options;
  const int parsed = host::ParseOptions(argc, argv, &options);
  if (parsed >= 0) return parsed;

  // auto: the window where there is a display and it opens; else headless.
  const std::string frontend = options.frontend;
  if (frontend == "terminal") {
    std::fputs("quadshow: --frontend terminal: this build has no terminal front end\n", stderr);
    return host::kExitUsage;
  }
  std::unique_ptr<host::Session> session;
  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (frontend == "window" || (frontend == "auto" && display)) {
    std::string error;
    const QsDriver* driver = host::LoadWindowDriver(&error);
    if (driver != nullptr) {
      auto window = std::make_unique<host::WindowSession>(options, driver);
      error = window->Open();
      if (error.empty()) session = std::move(window);
    }
    if (session == nullptr && frontend == "window") {
      std::fprintf(stderr, "quadshow: --frontend window: %s\n", error.c_str());
      return 1;
    }
    if (session == nullptr) std::fprintf(stderr, "quadshow: no window (%s): playing headless\n", error.c_str());
  }
  if (session == nullptr) {
    if (!options.keys) options.keys = "@14+1:Esc";
    // Nobody watches a headless run: one that could go on for ever ends instead.
    if (!options.until_ns) options.idle_limit_ns = host::kIdleLimitNs;
    session = std::make_unique<host::Session>(std::move(options));
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);  // a closed terminal or ssh session ends the run as SIGTERM does
  // A closed pipe shows as a failed write, which the run reports, instead of killing it.
  std::signal(SIGPIPE, SIG_IGN);

  return session->Run();
}
