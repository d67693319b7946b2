/*
 * Starts a program with its output sent to temporary files, waits for it without a time limit, and
 * returns its exit code with the text of both files. Inheritable file handles carry the standard
 * streams into the child, so they are opened before the process is created.
 */
#include <windows.h>

#include "platform/wide_path.h"
#include "tests/support/test_machine.h"

namespace testing_support {
namespace {

HANDLE InheritedFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(platform::WidePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd) {
  ProcessResult r;
  const std::string dir = MakeTempDir("proc");
  const std::string out_path = dir + "/out", err_path = dir + "/err";
  std::string exe = program.find_first_of("/\\:") != std::string::npos
                        ? program
                        : std::string(QUADSHOW_BINARY_DIR) + "/" + program;
  // The search begins after the last separator, so a dot in a directory name doesn't count:
  // C:/a.b/tool becomes C:/a.b/tool.exe.
  if (exe.find('.', exe.find_last_of("/\\") + 1) == std::string::npos) exe += ".exe";
  std::wstring command_line = platform::QuotedArgument(platform::WidePath(exe));
  for (const std::string& a : args) command_line += L" " + platform::QuotedArgument(platform::WidePath(a));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritedFile("NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = InheritedFile(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = InheritedFile(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable buffer. The null environment
  // hands on the parent's.
  const bool started = CreateProcessW(platform::WidePath(exe).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, platform::WidePath(cwd).c_str(), &startup, &process);
  // A started child has its own inherited copies, so the parent drops these on success and failure
  // alike.
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!started) {
    r.status = 127;
    r.err = exe + ": cannot be started (error " + std::to_string(GetLastError()) + ")";
    return r;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  // Codes above 0x7FFFFFFF turn negative: 0xC0000005 becomes -1073741819.
  r.status = static_cast<int>(status);
  r.out = ReadFileText(out_path);
  r.err = ReadFileText(err_path);
  return r;
}

}  // namespace testing_support
