// Windows: paths are UTF-8 everywhere in quadshow and wide (UTF-16) at the system's calls, so
// that every name a user can type reaches the file system as typed, whatever the code page.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring WidePath(std::string_view utf8);
std::string Utf8Path(std::wstring_view wide);

}  // namespace platform
