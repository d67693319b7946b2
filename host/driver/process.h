// What a program asks of its host system at start: its arguments in UTF-8, and a run ended on
// a request from outside (Ctrl+C, a closed terminal or console, a termination request) in the
// way of the system, each ending the run as SIGINT and SIGTERM do on POSIX systems.
#pragma once

#include <string>
#include <vector>

namespace host {

// The program's arguments in UTF-8 (Windows hands them in the ANSI code page to main, so they
// are taken from the wide command line there), with standard output and error set to carry
// UTF-8 and the bytes as written. From now on a closed pipe shows as a failed write, which the
// program reports with its status, instead of ending it (--help into a pipe closed early too).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// From now on a request from outside calls stop (which must only set a flag) and the run ends
// by itself.
// RunFinished is called once the run has ended: on Windows a closed console waits for it, so
// that recordings are finished before the system ends the process.
void EndRunOnStopRequests(void (*stop)());
void RunFinished();

}  // namespace host
