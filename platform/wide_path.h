// Windows: paths are UTF-8 everywhere in quadshow and wide (UTF-16) at the system's calls, so
// that every name a user can type reaches the file system as typed, whatever the code page.
// Defined in the Windows build only.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring WidePath(std::string_view utf8);
std::string Utf8Path(std::wstring_view wide);
// One argument of a command line as a C runtime's parser reads it back: quoted, with the
// backslashes before a quote doubled.
std::wstring QuotedArgument(const std::wstring& arg);
// The system's text for an error code of GetLastError, without its final full stop.
std::string SystemMessage(unsigned long code);

}  // namespace platform
