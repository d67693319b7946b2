// The command lines of quadshow's programs, parsed alike: --help and --version to standard
// output with status 0, a bad option as one line "PROGRAM: reason" on standard error with
// status 64.
#pragma once

#include <CLI/CLI.hpp>

namespace host {

constexpr int kExitBadOption = 64;

// Adds --version to app. Returns -1 when the program is to go on, else its exit status.
int ParseCommandLine(CLI::App& app, int argc, const char* const* argv, const char* program);

}  // namespace host
