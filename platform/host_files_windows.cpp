/*
 * Carries out the host file calls on Windows through the C runtime and the Win32 API. Paths are
 * UTF-8 outside and UTF-16 at the system calls, so each path passes through WidePath on the way in
 * and each entry name through Utf8Path on the way out. Two further helpers quote a command-line
 * argument and put a system error code into words.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/host_files.h"
#include "platform/wide_path.h"

namespace platform {

std::wstring WidePath(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call, without a buffer, returns the length needed, and the second fills it. As the
  // input size is given explicitly, no terminating null is counted.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8Path(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// Quotes one argument so that the usual Windows command-line parsing gives it back unchanged.
// Backslashes are special there only in front of a quote, so a run of them is counted until the
// character after it is known.
std::wstring QuotedArgument(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A run before a quote is doubled and one more added to escape the quote: one backslash and a
    // quote become three and a quote. Before other characters the run stays as it is.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows a run at the end, which must be doubled or it would escape that
  // quote.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::string SystemMessage(unsigned long code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer
  // passed, hence the cast; LocalFree releases it. If there is no message, the pointer stays null
  // and the number is shown instead.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = text != nullptr ? Utf8Path(text) : "error " + std::to_string(code);
  LocalFree(text);
  // System messages end in a full stop and a line break; "Access is denied.\r\n" becomes "Access
  // is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

namespace host_files {

Kind KindOf(const std::string& path, int* error) {
  struct _stat64 st;
  if (_wstat64(WidePath(path).c_str(), &st) != 0) {
    *error = errno;
    return Kind::kMissing;
  }
  if ((st.st_mode & _S_IFMT) == _S_IFREG) return Kind::kRegular;
  return (st.st_mode & _S_IFMT) == _S_IFDIR ? Kind::kDirectory : Kind::kOther;
}

bool EntryExists(const std::string& path) {
  // The attributes are those of the entry itself, so a link with a missing target still exists
  // here.
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> EntryNames(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW(WidePath(dir + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(Utf8Path(entry.cFileName));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

int OpenRegular(const std::string& path, bool read_only, int* error) {
  // Binary: the C runtime would otherwise turn CR LF into LF and stop at Ctrl+Z.
  const int fd = _wopen(WidePath(path).c_str(), (read_only ? _O_RDONLY : _O_RDWR) | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  struct _stat64 st;
  // Checked on the open file, so a path replaced since the caller's KindOf is still caught.
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    _close(fd);
    *error = EACCES;
    return -1;
  }
  return fd;
}

int64_t ReadSome(int file, uint8_t* into, uint32_t count, int* error) {
  const int n = _read(file, into, count);
  if (n < 0) *error = errno;
  return n;
}

bool SizeOf(int file, uint64_t* size, int* error) {
  struct _stat64 st;
  if (_fstat64(file, &st) != 0) {
    *error = errno;
    return false;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool SeekTo(int file, uint32_t position, int* error) {
  // The 64-bit seek takes the whole uint32_t range; 3000000000 would not fit the 32-bit long of
  // _lseek.
  if (_lseeki64(file, position, SEEK_SET) < 0) {
    *error = errno;
    return false;
  }
  return true;
}

bool Close(int file) { return _close(file) == 0; }

}  // namespace host_files
}  // namespace platform
