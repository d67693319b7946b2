#include <csignal>

#include "host/driver/process.h"

namespace host {
namespace {

void (*stop_run)() = nullptr;

void OnSignal(int) { stop_run(); }

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  return {argv, argv + argc};
}

void EndRunOnStopRequests(void (*stop)()) {
  stop_run = stop;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);  // a closed terminal or ssh session ends the run as SIGTERM does
}

void RunFinished() {}

}  // namespace host
