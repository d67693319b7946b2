#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/wide_path.h"
#include "tests/support/test_machine.h"

namespace testing_support {
namespace {

HANDLE InheritedFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(platform::WidePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A program of the build's by its name, else the path given; ".exe" added where it has none.
std::string ExecutableOf(const std::string& program) {
  std::string exe = program.find_first_of("/\\:") != std::string::npos
                        ? program
                        : std::string(QUADSHOW_BINARY_DIR) + "/" + program;
  if (exe.find('.', exe.find_last_of("/\\") + 1) == std::string::npos) exe += ".exe";
  return exe;
}

// Starts the program with standard input NUL and standard output and error into the two
// files; false with r set when it cannot be started.
bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
           const std::string& out_path, const std::string& err_path, PROCESS_INFORMATION* process,
           ProcessResult* r) {
  const std::string exe = ExecutableOf(program);
  std::wstring command_line = platform::QuotedArgument(platform::WidePath(exe));
  for (const std::string& a : args) command_line += L" " + platform::QuotedArgument(platform::WidePath(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritedFile("NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = InheritedFile(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = InheritedFile(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  const bool started = CreateProcessW(platform::WidePath(exe).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, platform::WidePath(cwd).c_str(), &startup, process);
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!started) {
    r->status = 127;
    r->err = exe + ": cannot be started (error " + std::to_string(GetLastError()) + ")";
  }
  return started;
}

// Waits for the program up to `most` milliseconds (ended there, with -1 for its status) and
// takes what it wrote.
ProcessResult Finish(const PROCESS_INFORMATION& process, DWORD most, const std::string& out_path,
                     const std::string& err_path) {
  ProcessResult r;
  if (WaitForSingleObject(process.hProcess, most) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    r.status = -1;
  } else {
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    r.status = static_cast<int>(status);
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  r.out = ReadFileText(out_path);
  r.err = ReadFileText(err_path);
  return r;
}

// The test's own process lets the console's events pass.
BOOL WINAPI LetPass(DWORD) { return TRUE; }

}  // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd) {
  ProcessResult r;
  const std::string dir = MakeTempDir("proc");
  const std::string out_path = dir + "/out", err_path = dir + "/err";
  PROCESS_INFORMATION process{};
  if (!Start(program, args, cwd, out_path, err_path, &process, &r)) return r;
  return Finish(process, INFINITE, out_path, err_path);
}

ProcessResult RunProgramAndType(const std::string& program, const std::vector<std::string>& args,
                                const std::string& cwd, unsigned long event, const std::function<bool()>& ready) {
  ProcessResult r;
  const std::string dir = MakeTempDir("console");
  const std::string out_path = dir + "/out", err_path = dir + "/err";
  // A console of the test's own, which the program shares: an event sent to it reaches every
  // process there, as Ctrl+C typed into a console does.
  FreeConsole();
  AllocConsole();
  SetConsoleCtrlHandler(LetPass, TRUE);
  PROCESS_INFORMATION process{};
  if (Start(program, args, cwd, out_path, err_path, &process, &r)) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ready() && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool sent = GenerateConsoleCtrlEvent(event, 0);
    const DWORD send_error = GetLastError();
    r = Finish(process, 30000, out_path, err_path);
    if (!sent) r.err = "the console's event was not sent (error " + std::to_string(send_error) + ")\n" + r.err;
  }
  SetConsoleCtrlHandler(LetPass, FALSE);
  FreeConsole();
  return r;
}

std::string QuadshowWithSlowLostool() {
  const std::string dir = MakeTempDir("slow-lostool");
  const std::filesystem::path built(QUADSHOW_BINARY_DIR);
  for (const char* file : {"quadshow.exe", "quadshow-window.dll", "libpng16.dll", "zlib1.dll", "libgif.dll"}) {
    if (std::filesystem::exists(built / file)) std::filesystem::copy_file(built / file, dir + "/" + file);
  }
  std::filesystem::copy_file(built / "slow_lostool.exe", dir + "/lostool.exe");
  return dir + "/quadshow.exe";
}

}  // namespace testing_support
