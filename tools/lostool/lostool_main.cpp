// lostool: the picture tool of the show, built on its own loaders.
#include "tools/lostool/commands.h"

int main(int argc, char** argv) { return lostool::Main(argc, argv); }
