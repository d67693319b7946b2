/*
 * Does with the Windows loader what the callers need of modules and shared libraries: the
 * program's folder, a module's file name, opening and symbol lookup. Paths are UTF-8 outside and
 * wide towards the system. A failure is an empty or null result with its reason in *error, which
 * must not be null.
 */
#include <windows.h>

#include "host/driver/module.h"
#include "host/driver/shared_library.h"
#include "platform/wide_path.h"

namespace host {
std::string ProgramFolder(std::string* error) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      *error = "cannot tell the program's folder: " + platform::SystemMessage(GetLastError());
      return "";
    }
    // A path that does not fit is cut and n equals the buffer's size, so only a smaller n is the
    // whole path. Otherwise the buffer doubles, from 260 to 520 and on, and the call is repeated.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? "." : platform::Utf8Path(path.substr(0, slash));
}

std::string SystemModuleFile(const std::string& file) {
  const size_t dot = file.rfind(".so");
  // Only an ending changes: quadshow-window.so has its dot at 15, and 15 + 3 is its length of 18,
  // so it becomes quadshow-window.dll.
  return dot != std::string::npos && dot + 3 == file.size() ? file.substr(0, dot) + ".dll" : file;
}

void* LoadModuleSymbolAt(const std::string& path, const char* symbol, std::string* error) {
  // The module's own folder is searched for the DLLs it needs, the current folder never.
  HMODULE handle = LoadLibraryExW(platform::WidePath(path).c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (handle == nullptr) {
    *error = path + " cannot be loaded: " + platform::SystemMessage(GetLastError());
    return nullptr;
  }
  void* address = reinterpret_cast<void*>(GetProcAddress(handle, symbol));
  if (address == nullptr) {
    *error = path + " is not a module of this quadshow (no " + symbol + ")";
    FreeLibrary(handle);
  }
  return address;
}

void* OpenSharedLibrary(const char* soname, std::string* error) {
  // Beside the program or in the system's folder: a DLL of that name in the current folder
  // is never taken in its place.
  HMODULE library = LoadLibraryExW(platform::WidePath(soname).c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) {
    *error = std::string(soname) + " cannot be loaded: " + platform::SystemMessage(GetLastError());
  }
  // The handle travels as a plain pointer, which SharedLibrarySymbol casts back.
  return reinterpret_cast<void*>(library);
}

void* SharedLibrarySymbol(void* library, const char* soname, const char* symbol, std::string* error) {
  void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
  if (address == nullptr) *error = std::string(soname) + " has no " + symbol;
  return address;
}

}  // namespace host
