#include "host/files/own_pictures.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/driver/module.h"

namespace host {
namespace {

// More than four pictures of the largest size lostool takes.
constexpr size_t kStreamLimit = size_t{4} * (64u << 20) + 4096;

std::string Lostool(std::string* dir) {
  std::string why;
  *dir = ProgramFolder(&why);
  if (dir->empty()) return "";
  const std::string& folder = *dir;
  for (const std::string& candidate : {folder + "/lostool", folder + "/tools/lostool/lostool"}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs the program with args, standard input closed, and collects what it writes to
// standard output and standard error. Returns its exit status, or -1 with *error set.
int Collect(const std::string& program, const std::vector<std::string>& args, std::string* out, std::string* err,
            std::string* error) {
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
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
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
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || into[i]->size() > kStreamLimit) {
        close(fds[i].fd);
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
  if (!WIFEXITED(status)) {
    *error = program + " ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace

std::string ParsePictureStream(const std::string& stream, platform::MemoryFiles* set) {
  set->clear();
  size_t at = 0;
  while (at < stream.size()) {
    const size_t end = stream.find('\n', at);
    if (end == std::string::npos) return "a file's line has no end";
    const std::string line = stream.substr(at, end - at);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == line.size() ||
        line.find_first_not_of("0123456789", blank + 1) != std::string::npos || line.size() - blank > 12) {
      return "not a line NAME SIZE: '" + line.substr(0, 40) + "'";
    }
    const size_t size = std::stoull(line.substr(blank + 1));
    at = end + 1;
    if (stream.size() - at < size) return line.substr(0, blank) + ": " + std::to_string(size) + " bytes announced, fewer sent";
    set->emplace_back(line.substr(0, blank), stream.substr(at, size));
    at += size;
  }
  return "";
}

std::string MakeOwnPictures(const std::vector<std::string>& images, const std::string& others,
                            platform::MemoryFiles* set, std::string* report) {
  set->clear();
  report->clear();
  std::string folder;
  const std::string lostool = Lostool(&folder);
  if (lostool.empty()) {
    return "lostool, which makes the pictures, is not installed beside quadshow (in " +
           (folder.empty() ? std::string("a folder that cannot be told") : folder) + ")";
  }
  std::vector<std::string> args = {"make-set"};
  // Each image an argument of its own, after "--": a name beginning with "-" stays a name.
  if (!others.empty()) args.insert(args.end(), {"--others", others});
  args.insert(args.end(), {"-o", "-", "--"});
  args.insert(args.end(), images.begin(), images.end());
  std::string out, err, error;
  const int status = Collect(lostool, args, &out, &err, &error);
  if (status < 0) return error;
  // 0: a working set, 1 with files: a set with problems, which plays as the show plays it.
  if ((status == 0 || status == 1) && !out.empty()) {
    if (std::string bad = ParsePictureStream(out, set); !bad.empty()) return lostool + ": " + bad;
    *report = err;
    return "";
  }
  // lostool's own line says why: "lostool: a.png: not a readable GIF".
  std::string why = err.substr(0, err.find('\n'));
  for (const char* prefix : {"lostool: ", "make-set: "}) {
    if (why.rfind(prefix, 0) == 0) why = why.substr(std::strlen(prefix));
  }
  return why.empty() ? lostool + " ended with status " + std::to_string(status) : why;
}

}  // namespace host
