#include "tests/support/test_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

ProcessResult RunQuadshow(const std::vector<std::string>& args, const std::string& cwd) {
  return RunProgram("quadshow", args, cwd);
}

std::string MakeTempDir(const std::string& name) {
  static int counter = 0;
  const char* base = std::getenv("TMPDIR");
  std::string root = std::string(base ? base : "/tmp") + "/quadshow-tests-" + std::to_string(getpid());
  std::filesystem::create_directories(root);
  // The process's folders go with it when its tests passed; a failure's are left to look at.
  static const struct Cleanup {
    std::string root;
    ~Cleanup() {
      if (!::testing::UnitTest::GetInstance()->Passed()) return;
      std::error_code ignored;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
      }
      std::filesystem::remove_all(root, ignored);
    }
  } cleanup{root};
  const std::string dir = root + "/" + name + "-" + std::to_string(++counter);
  // Left by an earlier process of the same id (Windows reuses them soon): its read-only files
  // cannot be removed there until they are writable again.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // A file that is missing or empty inserts nothing, so both return "".
  ss << in.rdbuf();
  return ss.str();
}

void MakeReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // Opening truncates an existing file; the destructor flushes and closes it before the caller
  // goes on.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace testing_support
