// The folders' arrows point one way (main -> effects -> screen -> platform), and only the
// adapter model knows how video memory is laid out: checked on the sources themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Source {
  std::string path;  // relative to the source tree
  std::string text;
};

std::vector<Source> SourcesUnder(const std::string& folder) {
  std::vector<Source> sources;
  const fs::path root(QUADSHOW_SOURCE_DIR);
  for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path());
    std::ostringstream text;
    text << in.rdbuf();
    sources.push_back({fs::relative(entry.path(), root).string(), text.str()});
  }
  return sources;
}

TEST(Layering, NoFolderIncludesOneAboveIt) {
  const struct {
    const char* folder;
    std::vector<std::string> above;
  } kRules[] = {
      {"platform", {"screen/", "effects/", "main/", "host/", "tools/"}},
      {"screen", {"effects/", "main/", "host/", "tools/"}},
      {"effects", {"main/", "host/", "tools/"}},
      {"main", {"host/", "tools/"}},
  };
  const std::regex include(R"re(#\s*include\s*"([^"]+)")re");
  for (const auto& rule : kRules) {
    const std::vector<Source> sources = SourcesUnder(rule.folder);
    EXPECT_FALSE(sources.empty()) << rule.folder;
    for (const Source& s : sources) {
      for (std::sregex_iterator it(s.text.begin(), s.text.end(), include), end; it != end; ++it) {
        const std::string target = (*it)[1];
        for (const std::string& above : rule.above) {
          EXPECT_NE(target.rfind(above, 0), 0u) << s.path << " includes " << target;
        }
      }
    }
  }
}

TEST(Layering, OnlyTheAdapterComputesWhereAPlanesByteLies) {
  // An offset times four plus a plane taken from a column: the interleaved places.
  const std::regex interleaved(R"re([\w}\]]\s*\*\s*4u?\s*\+\s*\(?\s*\w+\s*&\s*3)re");
  for (const char* folder : {"platform", "screen", "effects", "main", "host", "tools", "web"}) {
    for (const Source& s : SourcesUnder(folder)) {
      if (s.path.rfind("platform/vga/", 0) == 0) continue;
      EXPECT_FALSE(std::regex_search(s.text, interleaved)) << s.path << " computes the memory layout";
    }
  }
}

}  // namespace
