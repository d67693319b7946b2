// Test support for windows: a private X server (Xvfb on a display it picks itself) and
// programs run on it, each child ended when the test ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_machine.h"

namespace testing_support {

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');) {
    if (access((d + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A child process with its standard output and error in files.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Kill(); }

  // Starts program with args in cwd, with the extra environment variables (NAME=VALUE).
  void Start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
             const std::vector<std::string>& env, const std::string& out_path, const std::string& err_path) {
    pid_ = StartProcess(program, args, cwd, env, out_path, err_path);
  }
  pid_t pid() const { return pid_; }
  // The exit status (128 + signal when killed), or -1 when it is still running after timeout.
  int Wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Xvfb on the first free display, as -displayfd reports it.
class XServer {
 public:
  explicit XServer(const std::string& screen = "1024x768x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      // -noreset: the server does not reset when its last client leaves, so that a client
      // that connects while it would (the window after an xdotool call, on a busy machine)
      // is not turned away ("x11 not available").
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

  // The id of the first window whose name matches the pattern (xdotool's), waiting for it
  // up to the timeout; "" when none came.
  std::string WindowNamed(const std::string& pattern,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      std::string id = Run("xdotool search --name '" + pattern + "' 2>/dev/null | head -1");
      id.erase(std::remove(id.begin(), id.end(), '\n'), id.end());
      if (!id.empty() || std::chrono::steady_clock::now() > end) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Runs a command line on this display (a shell command) and returns its standard output.
  std::string Run(const std::string& command) const {
    const std::string line = "DISPLAY=" + display_ + " " + command;
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) return "";
    std::string out;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testing_support
