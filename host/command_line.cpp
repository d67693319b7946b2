/*
 * Parses a program's options and settles its exit status: help, version and bad options yield a
 * status to exit with, while -1 tells the caller to go on. Help and version text is flushed before
 * the status is chosen, so a failed write can change it.
 */
#include "host/command_line.h"

#include "host/cp437.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace host {

int FinishStandardOutput(const char* program, int status, int write_failure) {
  // Cleared so that a stale errno is not reported when only the stream's error flag is set.
  errno = 0;
  const bool ok = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  // A failure status already set wins over a write error.
  if (ok || status != 0) return status;
  std::fprintf(stderr, "%s: standard output: %s\n", program,
               errno != 0 ? std::strerror(errno) : "write error");
  return write_failure;
}

int ParseCommandLine(CLI::App& app, int argc, const char* const* argv, const char* program,
                     int write_failure) {
  const std::string version = std::string(program) + " " QUADSHOW_VERSION;
  app.set_version_flag("--version", version);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);  // the help of the subcommand given, if any
    return FinishStandardOutput(program, 0, write_failure);
  } catch (const CLI::CallForVersion&) {
    std::puts(version.c_str());
    return FinishStandardOutput(program, 0, write_failure);
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    std::fprintf(stderr, "%s: %s\n", program, PrintableText(message).c_str());
    return kExitBadOption;
  }
  return -1;
}

}  // namespace host
