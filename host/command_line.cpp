#include "host/command_line.h"

#include <cstdio>
#include <string>

namespace host {

int ParseCommandLine(CLI::App& app, int argc, const char* const* argv, const char* program) {
  const std::string version = std::string(program) + " " QUADSHOW_VERSION;
  app.set_version_flag("--version", version);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);  // the help of the subcommand given, if any
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::puts(version.c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return kExitBadOption;
  }
  return -1;
}

}  // namespace host
