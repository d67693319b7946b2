// The command lines of quadshow's programs, parsed alike: --help and --version to standard
// output with status 0, a bad option as one line "PROGRAM: reason" on standard error with
// status 64.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace host {

constexpr int kExitBadOption = 64;

// Adds --version to app. Returns -1 when the program is to go on, else its exit status:
// write_failure when --help or --version could not be written to standard output.
int ParseCommandLine(CLI::App& app, int argc, const char* const* argv, const char* program,
                     int write_failure = 1);

// The known option nearest to word (a long option, "--dri" or "--dri=x"), close enough to
// be a slip of the fingers; "" when none is.
std::string NearestOption(const std::string& word, const std::vector<std::string>& known);

// For a command line that CLI11 found arguments in that it did not expect: "unknown option
// --dri (did you mean --dir?)" for the first long option that app does not know, "" when
// every option given is known (the unexpected word is no option).
std::string UnknownOptionMessage(const CLI::App& app, int argc, const char* const* argv);

// Flushes standard output and checks that everything written to it arrived. Returns status,
// or write_failure (with one line on standard error) when status is 0 and a write failed.
// written_errno: errno after the writes, for a write that failed before the flush (a text
// longer than the stream's buffer goes out at once).
int FinishStandardOutput(const char* program, int status, int write_failure, int written_errno = 0);

}  // namespace host
