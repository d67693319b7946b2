// The manual pages and the shell completion against the programs themselves: every option
// that --help lists is documented and completed, and nothing else is; the pages render
// without a warning.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "platform/profile.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RunProgram;
using Names = std::set<std::string>;

const std::string kPages = std::string(QUADSHOW_BINARY_DIR) + "/packaging/man/";
const std::string kCompletion = std::string(QUADSHOW_SOURCE_DIR) + "/packaging/completion/quadshow.bash";

struct Program {
  std::string name;
  std::string path;  // relative to the build folder
};
const Program kPrograms[] = {
    {"quadshow", "quadshow"},
    {"lostool", "tools/lostool/lostool"},
    {"vgascript", "tools/vgascript/vgascript"},
};

std::string Help(const Program& p, const std::vector<std::string>& before = {}) {
  std::vector<std::string> args = before;
  args.push_back("--help");
  const auto r = RunProgram(p.path, args);
  EXPECT_EQ(r.status, 0) << p.name << " " << r.err;
  return r.out;
}

// The options of a --help text: "  -h,--help", "  --dir DIR", "  -o OUT.png".
Names HelpOptions(const std::string& help) {
  Names names;
  std::istringstream in(help);
  const std::regex option(R"(^ +(-[A-Za-z0-9])?,?(--[A-Za-z0-9][A-Za-z0-9-]*)?( |$))");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, option)) continue;
    if (m[1].matched) names.insert(m[1]);
    if (m[2].matched) names.insert(m[2]);
  }
  return names;
}

// The subcommands of a --help text, from its "Subcommands:" list.
Names HelpCommands(const std::string& help) {
  Names names;
  const size_t at = help.find("\nSubcommands:\n");
  if (at == std::string::npos) return names;
  std::istringstream in(help.substr(at + 14));
  const std::regex command(R"(^  ([a-z][a-z0-9-]*) )");
  for (std::string line; std::getline(in, line) && !line.empty();) {
    std::smatch m;
    if (std::regex_search(line, m, command)) names.insert(m[1]);
  }
  return names;
}

// The options that a page documents: the bold words of the tag lines of its .TP items.
Names PageOptions(const std::string& page) {
  Names names;
  std::istringstream in(page);
  const std::regex bold(R"(\\fB((\\-)+[A-Za-z0-9][A-Za-z0-9\\-]*)\\f[RP])");
  bool tag = false;
  for (std::string line; std::getline(in, line);) {
    if (tag) {
      for (std::sregex_iterator it(line.begin(), line.end(), bold), end; it != end; ++it) {
        names.insert(std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-"));
      }
    }
    tag = line == ".TP";
  }
  return names;
}

// The commands that a page has a subsection for: .SS "render \fIFILE\fP".
Names PageCommands(const std::string& page) {
  Names names;
  std::istringstream in(page);
  const std::regex heading(R"(^\.SS "?([a-z][a-z0-9-]*)( |"|$))");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, heading)) names.insert(m[1]);
  }
  return names;
}

// The options of a program and of all its subcommands.
Names AllOptions(const Program& p, Names* commands) {
  const std::string help = Help(p);
  *commands = HelpCommands(help);
  Names options = HelpOptions(help);
  for (const std::string& c : *commands) options.merge(HelpOptions(Help(p, {c})));
  return options;
}

std::string Joined(const Names& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

TEST(ManualPages, DocumentExactlyTheOptionsThatHelpLists) {
  for (const Program& p : kPrograms) {
    const std::string page = ReadFileText(kPages + p.name + ".1");
    ASSERT_FALSE(page.empty()) << p.name;
    Names commands;
    const Names options = AllOptions(p, &commands);
    ASSERT_TRUE(options.count("--help")) << p.name;
    EXPECT_EQ(Joined(PageOptions(page)), Joined(options))
        << p.name << ": the manual page (packaging/man/" << p.name
        << ".1) and --help must list the same options";
    if (!commands.empty()) {
      EXPECT_EQ(Joined(PageCommands(page)), Joined(commands)) << p.name;
    }
  }
}

TEST(ManualPages, RenderWithoutWarnings) {
  for (const Program& p : kPrograms) {
    const auto r = RunProgram("/usr/bin/groff", {"-man", "-Tutf8", "-ww", "-z", kPages + p.name + ".1"});
    EXPECT_EQ(r.status, 0) << p.name;
    EXPECT_EQ(r.err, "") << p.name;
    const auto man = RunProgram("/usr/bin/man", {"--warnings", "-l", kPages + p.name + ".1"});
    EXPECT_EQ(man.status, 0) << p.name << " " << man.err;
    EXPECT_EQ(man.err, "") << p.name;
    EXPECT_NE(man.out.find("EXIT STATUS"), std::string::npos) << p.name;
  }
}

// What bash completes for a command line whose last word is being typed.
Names Complete(const std::string& line) {
  const std::string dir = MakeTempDir("complete");
  const std::string script = dir + "/complete.sh";
  testing_support::WriteFileBytes(
      script, "source '" + kCompletion + "'\n"
              "COMP_LINE=\"$1\"; read -r -a COMP_WORDS <<< \"$1\"\n"
              "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
              "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
              "command=${COMP_WORDS[0]##*/}\n"
              "COMP_WORDS[0]=" + std::string(QUADSHOW_BINARY_DIR) + "/$2\n"
              "_$command\n"
              "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
  std::string program;
  for (const Program& p : kPrograms) {
    if (line.rfind(p.name, 0) == 0) program = p.path;
  }
  const auto r = RunProgram("/bin/bash", {script, line, program}, dir);
  EXPECT_EQ(r.status, 0) << line << ": " << r.err;
  Names names;
  std::istringstream in(r.out);
  for (std::string word; std::getline(in, word);) {
    if (!word.empty()) names.insert(word);
  }
  return names;
}

TEST(BashCompletion, OffersWhatTheProgramsTake) {
  Names profiles;
  for (const platform::Profile& p : platform::Profiles()) profiles.insert(std::string(p.name));
  Names quadshow_commands, lostool_commands, vgascript_commands;
  const Names quadshow = AllOptions(kPrograms[0], &quadshow_commands);
  const Names lostool = HelpOptions(Help(kPrograms[1]));
  const Names encode = HelpOptions(Help(kPrograms[1], {"encode"}));
  const Names vgascript = AllOptions(kPrograms[2], &vgascript_commands);
  AllOptions(kPrograms[1], &lostool_commands);
  auto long_only = [](const Names& all) {
    Names out;
    for (const auto& n : all) {
      if (n.rfind("--", 0) == 0) out.insert(n);
    }
    return out;
  };
  struct Case {
    std::string line;
    Names expected;
  };
  for (const Case& c : {
           Case{"quadshow --", long_only(quadshow)},
           Case{"quadshow --machine ", profiles},
           Case{"quadshow --frontend ", {"auto", "window", "terminal", "headless"}},
           Case{"quadshow --speaker-filter ", {"on", "off"}},
           Case{"lostool ", lostool_commands},
           Case{"lostool --", long_only(lostool)},
           Case{"lostool encode --", long_only(encode)},
           Case{"lostool render x.los --format ", {"pcx", "text"}},
           Case{"lostool encode x.png --resize ", {"fit", "fill", "stretch"}},
           Case{"vgascript --", long_only(vgascript)},
           Case{"vgascript --machine ", profiles},
       }) {
    EXPECT_EQ(Joined(Complete(c.line)), Joined(c.expected)) << c.line;
  }
  // The front ends offered are the ones --help names.
  const std::string help = Help(kPrograms[0]);
  EXPECT_NE(help.find("{auto,window,terminal,headless}"), std::string::npos);
}

}  // namespace
