// Lines for the person at the terminal. Much of what they say comes from outside: a run
// file's folder, an image's name, a path given, another program's errors. A terminal takes
// control bytes in them as commands (a new title, a cleared screen, keys typed back), so every
// line goes out in its printable form (PrintableText: "\x1B" for an escape), whoever made it.
#pragma once

#include <cstdio>
#include <string_view>

namespace host {

// Writes each line of text to standard error in its printable form, each with its line end.
void WriteMessage(std::string_view text);
// The same to stream (lostool's report, say, on standard output).
void WriteMessage(std::FILE* stream, std::string_view text);

}  // namespace host
