// The folders' arrows point one way (main -> effects -> screen -> platform; in the host, the
// front ends above everything else), no include cycle runs through the tree, and only the
// adapter model knows how video memory is laid out: checked on the sources themselves. The
// build keeps a library from including what it does not link, but only in the files it
// compiles: a header that none of its own sources includes is checked here alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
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

// The files named by a source's includes in quotes, as written.
std::vector<std::string> QuotedIncludes(const Source& s) {
  static const std::regex include(R"re(#\s*include\s*"([^"]+)")re");
  std::vector<std::string> targets;
  for (std::sregex_iterator it(s.text.begin(), s.text.end(), include), end; it != end; ++it) {
    targets.push_back((*it)[1]);
  }
  return targets;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Which folders each folder's sources must not include: the arrows of the tree, one way.
struct Rule {
  const char* folder;
  const char* prefix;  // of the paths the rule is for, under folder
  std::vector<std::string> above;
};

const std::vector<Rule>& Rules() {
  // Above the host's other rooms: the session (and the live player beside it) and the front
  // ends (the window, the terminal and their modules, the page).
  const std::vector<std::string> kSessionAndFrontEnds = {"host/session.h", "host/live_player.h", "host/window/",
                                                         "host/terminal/", "web/"};
  const std::vector<std::string> kFrontEnds = {"host/window/", "host/terminal/", "web/"};
  // Under the live player's pieces and the recorders alike, and seeing neither: what the
  // screen and the files both get, so that a recorder links no live machinery.
  std::vector<std::string> above_render = kSessionAndFrontEnds;
  above_render.insert(above_render.end(), {"host/realtime/", "host/record/", "host/files/", "host/driver/"});
  // Under every other room of the host: text alone, for every message and file name.
  std::vector<std::string> above_text = above_render;
  above_text.insert(above_text.end(), {"host/render/", "host/run/"});
  std::vector<std::string> above_record = kSessionAndFrontEnds;
  above_record.push_back("host/realtime/");
  static const std::vector<Rule> rules = {
      {"platform", "platform/", {"screen/", "effects/", "main/", "host/", "tools/"}},
      {"screen", "screen/", {"effects/", "main/", "host/", "tools/"}},
      {"effects", "effects/", {"main/", "host/", "tools/"}},
      {"main", "main/", {"host/", "tools/"}},
      {"host/text", "host/text/", above_text},
      {"host/run", "host/run/", kSessionAndFrontEnds},
      {"host/files", "host/files/", kSessionAndFrontEnds},
      {"host/driver", "host/driver/", kSessionAndFrontEnds},
      {"host/render", "host/render/", above_render},
      {"host/realtime", "host/realtime/", kSessionAndFrontEnds},
      {"host/record", "host/record/", above_record},
      {"host", "host/session.", kFrontEnds},
      {"host", "host/live_player.", kFrontEnds},
      {"host/window", "host/window/", {"host/terminal/", "web/"}},
      {"host/terminal", "host/terminal/", {"host/window/", "web/"}},
  };
  return rules;
}

// The includes of a source that point against an arrow: "SOURCE includes TARGET".
std::vector<std::string> IncludesAgainstTheArrows(const Source& s) {
  std::vector<std::string> found;
  for (const Rule& rule : Rules()) {
    if (!StartsWith(s.path, rule.prefix)) continue;
    for (const std::string& target : QuotedIncludes(s)) {
      for (const std::string& above : rule.above) {
        if (StartsWith(target, above)) found.push_back(s.path + " includes " + target);
      }
    }
  }
  return found;
}

TEST(Layering, NoFolderIncludesOneAboveIt) {
  for (const Rule& rule : Rules()) {
    std::vector<Source> sources = SourcesUnder(rule.folder);
    std::erase_if(sources, [&](const Source& s) { return !StartsWith(s.path, rule.prefix); });
    EXPECT_FALSE(sources.empty()) << rule.prefix;
    for (const Source& s : sources) {
      for (const std::string& wrong : IncludesAgainstTheArrows(s)) ADD_FAILURE() << wrong;
    }
  }
}

// An include planted against each arrow of the host's rooms is caught, and the includes
// the arrows allow are not.
TEST(Layering, AnIncludeAgainstAnArrowIsCaught) {
  const struct {
    const char* path;
    const char* include;
    bool against;
  } kCases[] = {
      {"host/render/planted.cpp", "host/realtime/pacer.h", true},   // render is below the live pieces
      {"host/render/planted.cpp", "host/record/recorder.h", true},  // and below the recorders
      {"host/render/planted.cpp", "host/files/png.h", true},
      {"host/record/planted.cpp", "host/realtime/pacer.h", true},   // a recorder links nothing live
      {"host/record/planted.cpp", "host/session.h", true},
      {"host/text/planted.cpp", "host/run/options.h", true},        // text is below run
      {"host/text/planted.cpp", "host/render/look.h", true},
      {"host/files/planted.cpp", "host/terminal/text_screen.h", true},
      {"host/driver/planted.cpp", "host/window/window_session.h", true},
      {"host/run/planted.cpp", "host/live_player.h", true},
      {"host/realtime/planted.cpp", "web/page_canvas.h", true},
      {"host/window/planted.cpp", "host/terminal/text_screen.h", true},
      {"host/terminal/planted.cpp", "host/window/window_session.h", true},
      {"host/session.cpp", "host/window/window_session.h", true},
      {"host/record/planted.cpp", "host/render/look.h", false},
      {"host/realtime/planted.cpp", "host/render/pixel_rows.h", false},
      {"host/run/planted.cpp", "host/text/cp437.h", false},
      {"host/terminal/planted.cpp", "host/session.h", false},
  };
  for (const auto& c : kCases) {
    const Source planted{c.path, std::string("#include \"") + c.include + "\"\n"};
    EXPECT_EQ(IncludesAgainstTheArrows(planted).size(), c.against ? 1u : 0u) << c.path << " including " << c.include;
  }
}

// A unit is a header with the sources that define it: NAME.h, NAME.cpp, NAME_posix.cpp,
// NAME_windows.cpp. Two units that include each other (a cycle through any number of them)
// can be neither understood nor tested apart.
std::string UnitOf(const std::string& path) {
  static const std::regex unit(R"re((_posix|_windows)?\.(h|c|cpp)$)re");
  return std::regex_replace(path, unit, "");
}

TEST(Layering, NoIncludeCycle) {
  const fs::path root(QUADSHOW_SOURCE_DIR);
  std::map<std::string, std::set<std::string>> uses;
  for (const char* folder : {"platform", "screen", "effects", "main", "host", "tools", "web", "windows", "tests",
                             "bench", "fuzz"}) {
    for (const Source& s : SourcesUnder(folder)) {
      for (const std::string& target : QuotedIncludes(s)) {
        // Written from the top of the tree, or else beside the source.
        std::string path = target;
        if (!fs::exists(root / path)) path = (fs::path(s.path).parent_path() / target).lexically_normal().string();
        if (!fs::exists(root / path)) continue;
        if (UnitOf(path) != UnitOf(s.path)) uses[UnitOf(s.path)].insert(UnitOf(path));
      }
    }
  }
  ASSERT_GT(uses.size(), 100u);  // the sources were found and read
  // A walk in depth: a unit met again while it is still on the path closes a cycle.
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& unit) {
    state[unit] = 1;
    path.push_back(unit);
    for (const std::string& next : uses[unit]) {
      if (state[next] == 1) {
        std::string cycle;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) cycle += *it + " -> ";
        ADD_FAILURE() << "include cycle: " << cycle << next;
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[unit] = 2;
  };
  for (const auto& [unit, used] : uses) {
    if (state[unit] == 0) visit(unit);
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
