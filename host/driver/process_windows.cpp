#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "host/driver/process.h"
#include "platform/wide_path.h"

namespace host {
namespace {

void (*stop_run)() = nullptr;
HANDLE finished = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stop_run();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process when this returns (or after 5 seconds): the run is
      // given the time to finish its files.
      stop_run();
      WaitForSingleObject(finished, 4500);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  SetConsoleOutputCP(CP_UTF8);
  // The bytes the show writes, as on every other system: the C runtime would make each LF a
  // CR LF (which the console does not need).
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(platform::Utf8Path(wide[i]));
  LocalFree(wide);
  return arguments;
}

void EndRunOnStopRequests(void (*stop)()) {
  stop_run = stop;
  finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void RunFinished() {
  if (finished != nullptr) SetEvent(finished);
}

}  // namespace host
