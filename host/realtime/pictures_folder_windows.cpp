#include <shlobj.h>
#include <windows.h>

#include "host/realtime/screenshot.h"
#include "platform/wide_path.h"

namespace host {

// The user's Pictures folder, wherever the user has moved it.
std::string PicturesFolder() {
  wchar_t* path = nullptr;
  std::string folder;
  if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &path) == S_OK) {
    folder = platform::Utf8Path(path);
  }
  CoTaskMemFree(path);
  return folder;
}

}  // namespace host
