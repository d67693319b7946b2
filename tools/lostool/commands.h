// The lostool command line: render, info, encode and check.
//
// Exit status: 0 on success; the run-time error's code when a loader ends through the
// run-time error stop (its line on standard error); 1 when the job cannot be done (an
// unreadable input, a picture set that does not work); 64 for a bad option.
#pragma once

namespace lostool {

int Main(int argc, char** argv);

}  // namespace lostool
