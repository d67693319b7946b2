/*
 * Runs programs for the tests by fork and exec, with output going to files, so that a child can
 * write any amount without a reader. RunProgram starts one through StartProcess, waits for its end
 * and only then reads both files back. StartProcess itself does not wait: its caller must reap the
 * pid.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/test_machine.h"

namespace testing_support {

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const std::vector<std::string>& env, const std::string& out_path,
                   const std::string& err_path) {
  const pid_t pid = fork();
  // Only the child goes on from here, and it leaves by execvp or _exit, never returning into the
  // test's code.
  if (pid != 0) return pid;
  if (chdir(cwd.c_str()) != 0) _exit(126);
  const int in = open("/dev/null", O_RDONLY);
  // Opened after chdir, so a relative out_path or err_path is resolved against cwd.
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  for (const std::string& e : env) {
    if (e.find('=') == std::string::npos) {
      unsetenv(e.c_str());
    } else {
      // putenv keeps this pointer, not a copy; the string lives until execvp replaces the process.
      putenv(const_cast<char*>(e.c_str()));
    }
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(program.c_str(), argv.data());
  _exit(127);
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd) {
  ProcessResult r;
  const std::string dir = MakeTempDir("proc");
  const std::string out_path = dir + "/out", err_path = dir + "/err";
  const std::string exe = program.empty() || program[0] == '/' ? program
                                                               : std::string(QUADSHOW_BINARY_DIR) + "/" + program;
  // Programs run here never see the desktop's display.
  const pid_t pid = StartProcess(exe, args, cwd, {"DISPLAY", "WAYLAND_DISPLAY"}, out_path, err_path);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by SIGKILL (9) gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFileText(out_path);
  r.err = ReadFileText(err_path);
  return r;
}

std::string QuadshowWithSlowLostool() {
  const std::string dir = MakeTempDir("slow-lostool");
  for (const char* file : {"quadshow", "quadshow-window.so", "quadshow-terminal.so"}) {
    const std::string built = std::string(QUADSHOW_BINARY_DIR) + "/" + file;
    if (std::filesystem::exists(built)) std::filesystem::copy_file(built, dir + "/" + file);
  }
  // exec keeps the shell's process id, so lostool.pid names the sleeping process itself.
  WriteFileBytes(dir + "/lostool", "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/lostool.pid\"\nexec sleep 60\n");
  std::filesystem::permissions(dir + "/lostool", std::filesystem::perms::owner_all);
  return dir + "/quadshow";
}

}  // namespace testing_support
