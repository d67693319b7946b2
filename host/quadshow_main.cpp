// quadshow: plays the show on an emulated PC in a window, a terminal, or headless.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host/options.h"
#include "host/session.h"

namespace {

void OnSignal(int) { host::Session::RequestStop(); }

}  // namespace

int main(int argc, char** argv) {
  host::Options options;
  const int parsed = host::ParseOptions(argc, argv, &options);
  if (parsed >= 0) return parsed;

  std::string frontend = options.frontend;
  if (frontend == "window" || frontend == "terminal") {
    std::fprintf(stderr, "quadshow: --frontend %s: this build has no %s front end\n",
                 frontend.c_str(), frontend.c_str());
    return host::kExitUsage;
  }
  // auto: the window where there is a display, the terminal where standard output is one;
  // this build has only the headless front end.
  if (frontend == "auto" && (isatty(STDOUT_FILENO) || std::getenv("DISPLAY") != nullptr)) {
    std::fputs("quadshow: this build plays headless only: no window or terminal front end yet\n", stderr);
  }
  frontend = "headless";
  if (!options.keys) options.keys = "@14+1:Esc";

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);  // a closed terminal or ssh session ends the run as SIGTERM does
  // A closed pipe shows as a failed write, which the run reports, instead of killing it.
  std::signal(SIGPIPE, SIG_IGN);

  host::Session session(std::move(options));
  return session.Run();
}
