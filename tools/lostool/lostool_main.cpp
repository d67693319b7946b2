// lostool: the picture tool of the show, built on its own loaders.
#include <csignal>

#include "tools/lostool/commands.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A closed pipe shows as a failed write of standard output, reported with its status,
  // instead of killing the program.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  return lostool::Main(argc, argv);
}
