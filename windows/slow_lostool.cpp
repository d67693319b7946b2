// A lostool that makes no pictures but takes a minute, as one of large images does: the
// stand-in beside a copy of quadshow with which the tests stop a run while its pictures are
// made. It writes its process id into lostool.pid beside itself first.
#include <windows.h>

#include <filesystem>
#include <fstream>

int main() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return 1;
  std::ofstream(std::filesystem::path(self).parent_path() / "lostool.pid") << GetCurrentProcessId() << "\n";
  Sleep(60000);
  return 0;
}
