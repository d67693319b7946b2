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
// write_failure when --help or --version could not be written to standard output. With
// QUADSHOW_COMPLETION_TABLE set in the environment it writes CompletionTable(app) instead
// and returns 0: the shell's completion asks the program installed.
int ParseCommandLine(CLI::App& app, int argc, const char* const* argv, const char* program,
                     int write_failure = 1);

// For an option whose value is checked after parsing: the values that the shell's
// completion offers. It checks nothing and adds nothing to --help.
CLI::Validator Offers(const std::vector<std::string>& values);

// The values that the shell's completion offers for option: those its checks let through,
// where they are few (CLI::IsMember's set, CLI::Range's whole numbers), or Offers' values.
std::vector<std::string> OfferedValues(CLI::Option& option);

// The table of app's options for the shell's completion, a line an option name: the scope
// ("-" for the program's own, else a command's name), the name (a command's name, "-o",
// "--dir", or "@" for the words that are no option), and what follows it: "command",
// "flag" (nothing), "file", "dir", "text" (a value of its own form, not offered), or "one"
// and the values, separated by spaces.
std::string CompletionTable(CLI::App& app);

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
