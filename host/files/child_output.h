// Running a program of quadshow's own (lostool) and collecting what it writes, one file per
// system (child_output_posix.cpp, child_output_windows.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace host {

// More than four pictures of the largest size lostool takes.
constexpr size_t kStreamLimit = size_t{4} * (64u << 20) + 4096;

// The file of a program on this system: "lostool", or "lostool.exe" on Windows.
std::string ProgramFile(const std::string& name);
// Whether path is a program this process may start.
bool IsProgram(const std::string& path);

// What Collect returns when go_on asked it to stop.
constexpr int kCollectStopped = -2;

// Runs the program with args (never through a shell), standard input closed, and collects
// what it writes to standard output and standard error, each up to kStreamLimit. Returns its
// exit status, or -1 with *error set. go_on, when given, is asked every few hundredths of a
// second while the program runs: once it says false the program is ended (it writes no file
// of its own, so at once) and Collect returns kCollectStopped, also when the program ended
// meanwhile by a signal (Ctrl+C reaches the whole process group).
int Collect(const std::string& program, const std::vector<std::string>& args, std::string* out, std::string* err,
            std::string* error, const std::function<bool()>& go_on = {});

}  // namespace host
