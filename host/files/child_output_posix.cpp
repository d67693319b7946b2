/*
 * Runs a program with fork and execv, gathers its two output streams through pipes, and turns its
 * end into a status. Collect polls until both pipes are closed or go_on says stop, then waits for
 * the child before judging the result. Output is appended to what out and err already hold.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/files/child_output.h"

namespace host {
namespace {

constexpr int kLookMs = 20;  // how often go_on is asked

}  // namespace

std::string ProgramFile(const std::string& name) { return name; }

bool IsProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

int Collect(const std::string& program, const std::vector<std::string>& args, std::string* out, std::string* err,
            std::string* error, const std::function<bool()>& go_on) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    close(out_pipe[0]);
    close(out_pipe[1]);
    return -1;
  }
  // Built before the fork, so the child allocates nothing; the pointers borrow from program and
  // args, and execv needs the closing null.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    // dup2 clears close-on-exec on the copies, so only descriptors 1 and 2 carry the pipes across
    // execv.
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; the caller sees this as exit status 127, not as -1.
    _exit(127);
  }
  // While the parent held a write end, read would never report the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return -1;
  }
  // Both pipes at once, so that neither fills while the other is waited on.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* into[2] = {out, err};
  int open_pipes = 2;
  char buffer[65536];
  bool stopped = false;
  while (open_pipes > 0) {
    if (go_on && !go_on()) {
      kill(pid, SIGKILL);
      stopped = true;
      break;
    }
    if (poll(fds, 2, go_on ? kLookMs : -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || into[i]->size() > kStreamLimit) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open_pipes;
        continue;
      }
      into[i]->append(buffer, static_cast<size_t>(n));
    }
  }
  for (const pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopped || (go_on && !go_on())) {
    *error = program + " stopped";
    return kCollectStopped;
  }
  if (!WIFEXITED(status)) {
    *error = program + " ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace host
