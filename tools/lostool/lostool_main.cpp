// lostool: the picture tool of the show, built on its own loaders.
#include <csignal>
#include <string>
#include <vector>

#include "host/driver/process.h"
#include "tools/lostool/commands.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A closed pipe shows as a failed write of standard output, reported with its status,
  // instead of killing the program.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // UTF-8 names and standard output as written (make-set's stream is binary) everywhere.
  std::vector<std::string> arguments = host::ProgramArguments(argc, argv);
  std::vector<char*> texts;
  for (std::string& a : arguments) texts.push_back(a.data());
  texts.push_back(nullptr);
  return lostool::Main(static_cast<int>(arguments.size()), texts.data());
}
