/*
 * Runs a child program and gathers its standard output and standard error in two strings. Collect
 * gives the child the writing ends of two pipes, then waits for the process while two threads run
 * ReadAll, one for each pipe. Both threads are joined before Collect returns, so the caller's
 * strings are no longer written to after that.
 */
#include <windows.h>

#include <thread>

#include "host/files/child_output.h"
#include "platform/host_files.h"
#include "platform/wide_path.h"

namespace host {
namespace {

// Goes on reading once the text has passed kStreamLimit and drops the rest, since a child whose
// pipe is no longer emptied would block in its write. The size is checked before the append, so
// the text can pass the limit by up to one buffer, 65536 bytes.
void ReadAll(HANDLE pipe, std::string* into) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    if (into->size() <= kStreamLimit) into->append(buffer, n);
  }
}

}  // namespace

std::string ProgramFile(const std::string& name) { return name + ".exe"; }

bool IsProgram(const std::string& path) {
  int error = 0;
  return platform::host_files::KindOf(path, &error) == platform::host_files::Kind::kRegular;
}

int Collect(const std::string& program, const std::vector<std::string>& args, std::string* out, std::string* err,
            std::string* error, const std::function<bool()>& go_on) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0) || !CreatePipe(&err_read, &err_write, &inherit, 0)) {
    *error = "pipe: " + platform::SystemMessage(GetLastError());
    for (HANDLE h : {out_read, out_write}) {
      if (h != nullptr) CloseHandle(h);
    }
    return -1;
  }
  // The child inherits the writing ends only.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  const HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                  0, nullptr);
  std::wstring command_line = platform::QuotedArgument(platform::WidePath(program));
  for (const std::string& a : args) command_line += L" " + platform::QuotedArgument(platform::WidePath(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(platform::WidePath(program).c_str(), command_line.data(), nullptr, nullptr,
                                      TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  // Taken before the handles are closed, as a later call may overwrite it.
  const DWORD start_error = GetLastError();
  // While this process holds a writing end, ReadFile would wait for more even after the child has
  // ended.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    *error = program + ": " + platform::SystemMessage(start_error);
    return -1;
  }
  // Both pipes at once, so that neither fills while the other is waited on, and the process
  // looked at meanwhile: ending it closes the pipes' writing ends, which ends the reading.
  std::thread errors(ReadAll, err_read, err);
  std::thread output(ReadAll, out_read, out);
  bool stopped = false;
  // Without go_on the wait is endless and the body never runs. With it, go_on is asked about every
  // 20 ms; after a termination the loop still waits for the process to be gone.
  while (WaitForSingleObject(process.hProcess, go_on ? 20 : INFINITE) == WAIT_TIMEOUT) {
    if (!stopped && go_on && !go_on()) {
      TerminateProcess(process.hProcess, 1);
      stopped = true;
    }
  }
  errors.join();
  output.join();
  CloseHandle(out_read);
  CloseHandle(err_read);
  // Asked once more, so a stop wished during the last wait counts even when the child ended by
  // itself.
  if (stopped || (go_on && !go_on())) {
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    *error = program + " stopped";
    return kCollectStopped;
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(status);
}

}  // namespace host
