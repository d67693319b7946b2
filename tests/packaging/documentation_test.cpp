// The manual pages, docs/ and the shell completion against the programs themselves: every
// option that --help lists is documented and completed, and nothing else is; --help, the pages
// and the reference agree on each option's values, range and default and on the exit
// statuses; the pages render without a warning; the links of README.md and docs/ lead
// somewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "host/run/commands.h"
#include "host/run/options.h"
#include "platform/profile.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RunProgram;
using Names = std::set<std::string>;

// The pages are read from the build folder, the completion script from the source folder.
const std::string kPages = std::string(QUADSHOW_BINARY_DIR) + "/packaging/man/";
const std::string kCompletion = std::string(QUADSHOW_SOURCE_DIR) + "/packaging/completion/quadshow.bash";

struct Program {
  std::string name;
  std::string path;  // relative to the build folder
};
// The completion test takes these by index: 0 is quadshow, 1 lostool and 2 vgascript.
const Program kPrograms[] = {
    {"quadshow", "quadshow"},
    {"lostool", "tools/lostool/lostool"},
    {"vgascript", "tools/vgascript/vgascript"},
};

// The words in before go ahead of --help, so {"encode"} asks for the help of that subcommand. A
// failed run is recorded as a test failure, but its output is still returned and read.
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
  // Both names are optional in the pattern, so an indented description line can match with
  // neither; the two checks below then insert nothing. Any indentation is accepted, so a
  // description line that began with an option name would count as that option.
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
  // 14 is the length of the heading with its two line ends. The list stops at the first empty
  // line, and a name needs exactly two blanks before it, so description lines that are indented
  // further are passed over.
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
  // Roff writes a hyphen as \-, so --dir appears as \fB\-\-dir\fR, and the escapes have to be
  // replaced before the name can be compared with --help.
  const std::regex bold(R"(\\fB((\\-)+[A-Za-z0-9][A-Za-z0-9\\-]*)\\f[RP])");
  bool tag = false;
  for (std::string line; std::getline(in, line);) {
    if (tag) {
      for (std::sregex_iterator it(line.begin(), line.end(), bold), end; it != end; ++it) {
        names.insert(std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-"));
      }
    }
    // Set after the line has been looked at, so that it holds for just the one line below .TP.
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
  // A set keeps a shared option such as --help once, however many subcommands list it.
  for (const std::string& c : *commands) options.merge(HelpOptions(Help(p, {c})));
  return options;
}

std::string Joined(const Names& names) {
  // Sets are sorted, so equal sets give equal text, and a failed comparison prints both lists in
  // full.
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
    // Guards against a reader that finds nothing: two empty lists would otherwise agree.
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
    // -ww turns on all warnings and -z suppresses the formatted output, so anything on standard
    // error is a complaint about the page.
    const auto r = RunProgram("/usr/bin/groff", {"-man", "-Tutf8", "-ww", "-z", kPages + p.name + ".1"});
    EXPECT_EQ(r.status, 0) << p.name;
    EXPECT_EQ(r.err, "") << p.name;
    const auto man = RunProgram("/usr/bin/man", {"--warnings", "-l", kPages + p.name + ".1"});
    EXPECT_EQ(man.status, 0) << p.name << " " << man.err;
    EXPECT_EQ(man.err, "") << p.name;
    // Silence alone is not enough: a known heading has to be in the output, which shows that man
    // produced the page.
    EXPECT_NE(man.out.find("EXIT STATUS"), std::string::npos) << p.name;
  }
}

// --- One story for the options: --help, the manual pages and docs/reference.md ---------------

const std::string kReference = std::string(QUADSHOW_SOURCE_DIR) + "/docs/reference.md";

// What one source says of one option.
struct OptionFacts {
  std::string text;                    // its description, fonts removed
  std::string marked;                  // the same with bold kept as \fB...\fR (manual pages)
  std::optional<std::string> range;    // "1 to 10"
  Names choices;                       // the values it takes, where the source lists them as such
  std::optional<std::string> default_value;
  bool literal_default = false;        // the reference gives the default as a value, not in words
};
// Keyed by "COMMAND --option" (" --dir" for a program's own options).
using Options = std::map<std::string, OptionFacts>;

// What one source says of a program.
struct ProgramFacts {
  // Names the source in messages; Disagreements also compares it with "--help" to choose which
  // rules apply.
  std::string where;
  Options options;
  std::set<int> statuses;
  std::set<int> dos_statuses;  // the statuses it gives as "the DOS error code"
  // Set by ReadHelp from the footer, which uses the phrase without listing the numbers; pages and
  // the reference fill dos_statuses instead.
  bool names_dos_codes = false;
};

std::string Trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// "0 to 10,000,000,000", "[1 - 32]" (CLI11's ranges), "up to N": the first range in a text.
std::optional<std::string> RangeIn(const std::string& text) {
  static const std::regex cli(R"(in \[(-?[0-9]+) - (-?[0-9]+)\])");
  // Digits with commas, and a power such as 2^64-1. The pattern also takes a comma that follows
  // the number, as in "1 to 8, then"; plain removes it together with the thousands separators, so
  // 10,000 and 10000 compare equal.
  static const std::string number = R"(([0-9][0-9,]*(?:\^[0-9]+(?:-[0-9]+)?)?))";
  // The characters around the numbers are restricted so that a match cannot start or stop inside a
  // longer number or word.
  static const std::regex to("(?:^|[^0-9A-Za-z^])" + number + " to " + number + "(?![0-9A-Za-z])");
  static const std::regex up("\\bup to " + number + "(?![0-9A-Za-z])");
  auto plain = [](std::string n) {
    n.erase(std::remove(n.begin(), n.end(), ','), n.end());
    return n;
  };
  std::smatch m;
  // The CLI11 form is tried first, then "to", then "up to", and the first form that matches wins
  // wherever it stands in the text. "up to" names no lower end, so 0 is taken.
  if (std::regex_search(text, m, cli)) return plain(m[1]) + " to " + plain(m[2]);
  if (std::regex_search(text, m, to)) return plain(m[1]) + " to " + plain(m[2]);
  if (std::regex_search(text, m, up)) return "0 to " + plain(m[1]);
  return std::nullopt;
}

// The words of a text, for finding values in it.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  // A word may contain punctuation but must end in a letter or digit: "fast," gives fast, while
  // 12:00:00.00 stays whole.
  const std::regex word(R"([A-Za-z0-9@+:.,^-]*[A-Za-z0-9])");
  for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it) words.push_back(it->str());
  return words;
}

// The default a description states: "(default 486)", "(default: now)", "(1 to 8; default 1)",
// "The default is ...", "\fBon\fR (the default)", "the default, \fBauto\fR", and "X (default)"
// after one of the option's values.
std::optional<std::string> DefaultIn(const OptionFacts& f, const Names& values) {
  std::smatch m;
  // The order of the patterns decides which wording wins. Bold marks where a value ends, so it is
  // tried first, on the marked text; --help has no bold and falls through to the plain forms.
  static const std::regex bold_then(R"(\\fB([^\\]+)\\f[RP]:? \(the default)");
  static const std::regex default_bold(R"([Dd]efault,? \\fB([^\\]+)\\f[RP])");
  if (std::regex_search(f.marked, m, bold_then) || std::regex_search(f.marked, m, default_bold)) return m[1].str();
  // The default may open the bracket or follow a semicolon inside it: "(1 to 8; default 1)" gives
  // 1.
  static const std::regex in_brackets(R"([(;] ?(?:[a-z]+ )?default:? ([^()]*?)\))");
  static const std::regex is(R"([Tt]he default is ([^.]+)\.)");
  if (std::regex_search(f.text, m, in_brackets) || std::regex_search(f.text, m, is)) return Trimmed(m[1]);
  static const std::regex bare(R"((\(|the )default\))");
  // A bare (default) may have other words between it and its value. In "on: the small sound
  // (default); off: the raw wave" the last known value before the bracket is on. Without a known
  // value there is no default, and the pattern further down is not tried.
  if (std::regex_search(f.text, m, bare)) {
    std::optional<std::string> last;
    for (const std::string& w : Words(m.prefix())) {
      if (values.count(w)) last = w;
    }
    return last;
  }
  // Takes one word up to a blank or the end of the text, without its closing punctuation.
  static const std::regex word(R"(\bdefault:? (\S+?)[:;,.]?(?=\s|$))");
  if (std::regex_search(f.text, m, word)) return m[1].str();
  return std::nullopt;
}

// A --help text: its options (each line "  -h,--help ..." and the lines under it) and the
// statuses of its "Exit status:" footer.
void ReadHelp(const std::string& help, const std::string& command, ProgramFacts* facts) {
  // An option line has two blanks before the name. A line indented further still matches, but with
  // neither group set, which the check of m[1] and m[2] below sorts out.
  const std::regex option(R"(^  (-[A-Za-z0-9])?,?(--[A-Za-z0-9][A-Za-z0-9-]*)?( |$))");
  std::istringstream in(help);
  std::vector<std::string> names;
  OptionFacts current;
  // Works out the facts of the option just read and stores them under each of its names, so -h and
  // --help share one set of facts. The text has to be complete by then, hence the calls at the
  // next option, at a line that belongs to none, at the footer and at the end. With no names
  // collected it stores nothing and just clears current.
  auto flush = [&] {
    static const std::regex choice(R"(:\{([^}]*)\})");
    std::smatch m;
    if (std::regex_search(current.text, m, choice)) {
      std::istringstream values(m[1].str());
      for (std::string v; std::getline(values, v, ',');) current.choices.insert(v);
    }
    current.range = RangeIn(current.text);
    // DefaultIn looks at marked first, and --help has no fonts, so both texts are the same here.
    current.marked = current.text;
    current.default_value = DefaultIn(current, current.choices);
    for (const std::string& n : names) facts->options[command + " " + n] = current;
    names.clear();
    current = {};
  };
  bool in_options = false;
  std::string footer;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Exit status:", 0) == 0) {
      flush();
      in_options = false;
      footer = line;
      continue;
    }
    // Once the footer has started, the lines that follow belong to it; joining them lets a phrase
    // run over a line end.
    if (!footer.empty()) {
      footer += " " + line;
      continue;
    }
    if (line == "Options:") in_options = true;
    if (!in_options) continue;
    std::smatch m;
    if (std::regex_search(line, m, option) && (m[1].matched || m[2].matched)) {
      flush();
      // -h,--help is every subcommand's; it is the program's own option.
      const bool help = m[2].str() == "--help";
      // Under a subcommand --help leaves names empty, so its description lines are passed over and
      // flush stores nothing for it.
      if (!(help && !command.empty())) {
        if (m[1].matched) names.push_back(m[1]);
        if (m[2].matched) names.push_back(m[2]);
      }
      // The rest of the line keeps the value's name and type: for --open in the test below it is
      // "SLOT:INT in [1 - 10]", from which RangeIn reads 1 to 10.
      current.text = line.substr(m[0].length());
    } else if (!names.empty() && line.rfind("   ", 0) == 0) {
      // Joined with one blank, so the patterns find a phrase that was wrapped.
      current.text += " " + Trimmed(line);
    } else {
      flush();
    }
  }
  flush();
  if (!footer.empty()) {
    facts->names_dos_codes = footer.find("DOS error code") != std::string::npos;
    const std::regex number(R"(\b[0-9]+\b)");
    // Each number in the footer is taken as a status, so a number with another meaning there would
    // show up as a disagreement.
    for (std::sregex_iterator it(footer.begin(), footer.end(), number), end; it != end; ++it) {
      facts->statuses.insert(std::stoi(it->str()));
    }
  }
}

ProgramFacts HelpFacts(const Program& p) {
  ProgramFacts facts{"--help", {}, {}, {}, false};
  const std::string help = Help(p);
  ReadHelp(help, "", &facts);
  for (const std::string& c : HelpCommands(help)) {
    ProgramFacts command;
    ReadHelp(Help(p, {c}), c, &command);
    // The command in the key keeps the entries of different commands apart. Statuses come from the
    // program's own help alone; those read from a command's help are dropped here.
    facts.options.merge(command.options);
  }
  return facts;
}

// A line of roff as text with bold marked: ".B x y" is \fBx y\fR, ".BR a b" \fBa\fRb, ...
std::string RoffLine(const std::string& line) {
  static const std::regex macro(R"(^\.(B|I|BR|RB|IR|RI|BI|IB)( (.*))?$)");
  std::smatch m;
  // A line that is no font macro passes through unchanged, other roff requests included.
  if (!std::regex_match(line, m, macro)) return line;
  std::vector<std::string> args;
  const std::string rest = m[3];
  for (size_t i = 0; i < rest.size();) {
    // Blanks separate the arguments. A quoted one keeps its blanks, and one without a closing
    // quote runs to the end of the line.
    if (rest[i] == ' ') {
      ++i;
    } else if (rest[i] == '"') {
      const size_t end = rest.find('"', i + 1);
      args.push_back(rest.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
      i = end == std::string::npos ? rest.size() : end + 1;
    } else {
      const size_t end = std::min(rest.find(' ', i), rest.size());
      args.push_back(rest.substr(i, end - i));
      i = end;
    }
  }
  const std::string fonts = m[1];
  // One letter sets all arguments in that font with blanks between them; two letters alternate
  // from argument to argument and join them directly. So .BR 2 ", " 5 gives a bold 2, a plain
  // comma and blank, and a bold 5.
  if (fonts.size() == 1) {
    std::string all;
    for (const auto& a : args) all += (all.empty() ? "" : " ") + a;
    return "\\f" + fonts + all + "\\fR";
  }
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    const char font = fonts[i % 2];
    out += font == 'R' ? args[i] : "\\f" + std::string(1, font) + args[i] + "\\fR";
  }
  return out;
}

// Roff text as plain text: no font changes, the usual escapes as their characters.
std::string RoffText(std::string s) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"\\-", "-"}, {"\\(mu", "x"}, {"\\(ha", "^"}, {"\\(dq", "\""}, {"\\(lq", "\""}, {"\\(rq", "\""},
           {"\\(en", "-"}, {"\\(:u", "u"}, {"\\,", ""}, {"\\&", ""}}) {
    // Repeats until the escape is gone, which ends because no replacement contains the escape it
    // replaces. 2\(ha64\-1 becomes 2^64-1.
    for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
  }
  return std::regex_replace(s, std::regex(R"(\\f[BIRP])"), "");
}

// A manual page: the .TP items of OPTIONS (and of each command's .SS under COMMANDS), and the
// tags of EXIT STATUS.
ProgramFacts PageFacts(const std::string& page, const std::string& where) {
  ProgramFacts facts{where, {}, {}, {}, false};
  std::istringstream in(page);
  std::vector<std::string> lines;
  // The lines are kept in a vector because each item is read by looking ahead from its .TP.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::regex option(R"(\\fB((\\-)+[A-Za-z0-9][A-Za-z0-9\\-]*)\\f[RP])");
  const std::regex section(R"re(^\.SH "?([A-Z' -]+?)"?$)re");
  const std::regex command(R"(^\.SS "?([a-z][a-z0-9-]*))");
  std::string in_section, in_command;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_search(lines[i], m, section)) {
      in_section = m[1];
      // A command holds until the next .SS or section; clearing it here keeps it out of the keys
      // of a later section.
      in_command.clear();
      continue;
    }
    if (in_section == "COMMANDS" && std::regex_search(lines[i], m, command)) in_command = m[1];
    if (lines[i] != ".TP" || i + 1 >= lines.size()) continue;
    // Tags come as a macro or with inline fonts; after RoffLine both show bold in the same way, so
    // one pattern finds the options.
    const std::string tag = RoffLine(lines[i + 1]);
    if (in_section == "EXIT STATUS") {
      const std::string text = RoffText(tag);
      const std::regex number(R"(\b[0-9]+\b)");
      std::set<int> numbers;
      for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it) {
        numbers.insert(std::stoi(it->str()));
      }
      std::string body;
      // The explanation ends at the next line that starts with a dot, so "DOS error code" has to
      // stand in the plain lines before that. It may be wrapped, as the lines are joined with
      // blanks.
      for (size_t j = i + 2; j < lines.size() && lines[j][0] != '.'; ++j) body += lines[j] + " ";
      facts.statuses.insert(numbers.begin(), numbers.end());
      // One tag may name several statuses, as in 2, 5, and the phrase then holds for each of them.
      if (body.find("DOS error code") != std::string::npos) facts.dos_statuses.insert(numbers.begin(), numbers.end());
      continue;
    }
    if (in_section != "OPTIONS" && in_section != "COMMANDS") continue;
    std::vector<std::string> names;
    for (std::sregex_iterator it(tag.begin(), tag.end(), option), end; it != end; ++it) {
      names.push_back(std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-"));
    }
    // An item whose tag has no bold option in it does not describe an option.
    if (names.empty()) continue;
    OptionFacts f;
    f.marked = tag;
    for (size_t j = i + 2; j < lines.size(); ++j) {
      const std::string& l = lines[j];
      // Font macros stay part of the description, while a new item, heading or paragraph ends it;
      // text after .PP is therefore not read for ranges and defaults.
      if (l.rfind(".TP", 0) == 0 || l.rfind(".SH", 0) == 0 || l.rfind(".SS", 0) == 0 || l.rfind(".PP", 0) == 0) break;
      f.marked += " " + RoffLine(l);
    }
    f.text = RoffText(f.marked);
    f.range = RangeIn(f.text);
    Names bold;
    const std::regex bold_word(R"(\\fB([^\\]+)\\f[RP])");
    for (std::sregex_iterator it(f.marked.begin(), f.marked.end(), bold_word), end; it != end; ++it) {
      bold.insert(RoffText((*it)[1].str()));
    }
    f.choices = bold;  // every bold word: the values it takes are among them
    f.default_value = DefaultIn(f, bold);
    // OPTIONS gives keys like " --dir"; under COMMANDS the command goes first, as in "encode
    // --resize". These are the keys that ReadHelp and ReferenceFacts build, so the three can be
    // compared.
    for (const std::string& n : names) facts.options[(in_section == "COMMANDS" ? in_command : "") + " " + n] = f;
  }
  return facts;
}

// The cells of a Markdown table row ("\|" is a | inside a cell).
std::vector<std::string> Cells(const std::string& row) {
  std::string s = row;
  // Escaped bars are swapped for a control byte so that splitting at | leaves them alone; each
  // cell gets its bars back afterwards.
  for (size_t at; (at = s.find("\\|")) != std::string::npos;) s.replace(at, 2, "\x01");
  std::vector<std::string> cells;
  // Leaves out the leading bar, which would otherwise give an empty first cell.
  std::istringstream in(s.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) {
    std::replace(cell.begin(), cell.end(), '\x01', '|');
    cells.push_back(Trimmed(cell));
  }
  return cells;
}

std::vector<std::string> CodeSpans(const std::string& cell) {
  std::vector<std::string> spans;
  const std::regex code("`([^`]+)`");
  for (std::sregex_iterator it(cell.begin(), cell.end(), code), end; it != end; ++it) spans.push_back((*it)[1]);
  return spans;
}

// The section "## PROGRAM" of the reference: its options table ("| option | values | default
// | ...", with a "command" column first where the program has commands) and its table of
// statuses ("| status | when |").
ProgramFacts ReferenceFacts(const std::string& reference, const std::string& program) {
  ProgramFacts facts{"docs/reference.md", {}, {}, {}, false};
  // The line ends on both sides make the name match as a whole: looking for prog does not find the
  // heading of program.
  const std::string heading = "\n## " + program + "\n";
  const size_t start = reference.find(heading);
  // No section means no options, which the caller tests for.
  if (start == std::string::npos) return facts;
  // A deeper heading, with three # signs, does not end the section.
  const size_t end = reference.find("\n## ", start + heading.size());
  std::istringstream in(reference.substr(start, end == std::string::npos ? std::string::npos : end - start));
  std::vector<std::string> header;
  for (std::string line; std::getline(in, line);) {
    // A line that is not a table row ends the table, so the next row met is taken as a new header.
    if (line.rfind("|", 0) != 0) {
      header.clear();
      continue;
    }
    std::vector<std::string> cells = Cells(line);
    if (header.empty()) {
      header = cells;
      continue;
    }
    if (line.rfind("|---", 0) == 0) continue;
    // Columns are found by their header text, so their order is free, and an absent column reads
    // as empty.
    auto column = [&](const std::string& name) -> std::string {
      for (size_t i = 0; i < header.size() && i < cells.size(); ++i) {
        if (header[i] == name) return cells[i];
      }
      return "";
    };
    if (header[0] == "status") {
      const std::string statuses = column("status");
      const std::regex number(R"(\b[0-9]+\b)");
      for (std::sregex_iterator it(statuses.begin(), statuses.end(), number), e; it != e; ++it) {
        facts.statuses.insert(std::stoi(it->str()));
        if (column("when").find("DOS error code") != std::string::npos) facts.dos_statuses.insert(std::stoi(it->str()));
      }
      continue;
    }
    if (header[0] != "option" && header[0] != "command") continue;
    OptionFacts f;
    const std::string values = column("values"), default_cell = column("default");
    f.text = values;
    f.range = RangeIn(values);
    // A cell that starts with code lists its values; one that starts with words or numbers, such
    // as 1 to 32, gives no choices.
    if (!values.empty() && values[0] == '`') {
      for (const std::string& v : CodeSpans(values)) f.choices.insert(v);
    }
    if (!default_cell.empty()) {
      // A default in code is a value that the other sources must give as well; one in words is
      // compared more loosely in Disagreements.
      f.literal_default = default_cell[0] == '`';
      f.default_value = f.literal_default ? CodeSpans(default_cell)[0] : default_cell;
    }
    const std::vector<std::string> commands = CodeSpans(column("command"));
    const std::string command = commands.empty() ? "" : commands[0];
    for (const std::string& span : CodeSpans(column("option"))) {
      // Cuts off the value's name: --machine NAME gives --machine. Code that does not start with a
      // hyphen is no option and is passed over.
      const std::string name = span.substr(0, span.find(' '));
      if (name[0] == '-') facts.options[command + " " + name] = f;
    }
  }
  return facts;
}

// Each way round: what the reference says of each option against --help and the page, and
// what they say against the reference. Every disagreement is one line naming the option, what
// each source says, and where.
std::vector<std::string> Disagreements(const std::string& program, const ProgramFacts& reference,
                                       const std::vector<ProgramFacts>& others) {
  std::vector<std::string> problems;
  auto say = [&](const std::string& key, const std::string& what) {
    // The key of a program's own option starts with a blank, which already separates it from the
    // program's name.
    problems.push_back(program + (key[0] == ' ' ? "" : " ") + key + ": " + what);
  };
  auto shown = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : std::string("none"); };
  for (const ProgramFacts& other : others) {
    // This loop finds options that the reference lacks; the next one finds those it has and the
    // other source lacks.
    for (const auto& [key, f] : other.options) {
      if (!reference.options.count(key)) say(key, "in " + other.where + " but not in " + reference.where);
    }
    for (const auto& [key, r] : reference.options) {
      const auto found = other.options.find(key);
      if (found == other.options.end()) {
        say(key, "in " + reference.where + " but not in " + other.where);
        continue;
      }
      const OptionFacts& o = found->second;
      // Two absent ranges are equal; a range given on one side alone is reported, with none for
      // the other side.
      if (r.range != o.range) {
        say(key, "the range is " + shown(r.range) + " in " + reference.where + " but " + shown(o.range) + " in " +
                     other.where);
      }
      // The values: the reference's are all named in the other's text; --help's list of
      // values (CLI11's {a,b}) is the reference's.
      const std::vector<std::string> words = Words(o.text);
      for (const std::string& v : r.choices) {
        // A page must have the value in bold, since its choices are its bold words; --help may
        // also name it anywhere in its description.
        const bool named = o.choices.count(v) > 0 ||
                           (other.where == "--help" && std::find(words.begin(), words.end(), v) != words.end());
        if (!named) say(key, "the value \"" + v + "\" of " + reference.where + " is not named in " + other.where);
      }
      // The reverse check needs a real list of values. The bold words of a page include the
      // option's own name, so they cannot be compared as a set.
      if (other.where == "--help" && !o.choices.empty() && o.choices != r.choices) {
        say(key, "the values are {" + Joined(r.choices) + "} in " + reference.where + " but {" + Joined(o.choices) +
                     "} in --help");
      }
      // The defaults: a value given as the default agrees everywhere; a default stated in
      // --help or the page is in the reference too.
      if (r.default_value && r.literal_default) {
        const std::string& v = *r.default_value;
        // The other text may go on after the value if the next character is no letter or digit:
        // 486 agrees with "486, a slow PC" but not with 4860.
        const bool agrees = o.default_value && o.default_value->rfind(v, 0) == 0 &&
                            (o.default_value->size() == v.size() || !std::isalnum(static_cast<unsigned char>((*o.default_value)[v.size()])));
        if (!agrees) {
          say(key, "the default is \"" + v + "\" in " + reference.where + " but " + shown(o.default_value) + " in " +
                       other.where);
        }
      } else if (o.default_value && !r.default_value) {
        say(key, "the default is " + shown(o.default_value) + " in " + other.where + " but none in " + reference.where);
      } else if (o.default_value && o.default_value->find(' ') == std::string::npos &&
                 r.default_value->rfind(*o.default_value, 0) != 0) {
        // Where the reference gives its default in words, a one-word default in the other source
        // must be how those words begin. Longer wordings are not compared.
        say(key, "the default is \"" + *o.default_value + "\" in " + other.where + " but " + shown(r.default_value) +
                     " in " + reference.where);
      }
    }
    // The exit statuses: the page lists the reference's; --help names the others and says
    // "the DOS error code" for those.
    auto list = [](const std::set<int>& s) {
      std::string out;
      for (int n : s) out += (out.empty() ? "" : ", ") + std::to_string(n);
      return "{" + out + "}";
    };
    if (other.where == "--help") {
      std::set<int> plain;
      // With statuses 0, 2, 5, 64 and DOS codes 2, 5 this leaves 0 and 64, the numbers --help is
      // expected to list. Both inputs are sorted, as set_difference needs, because they are sets.
      std::set_difference(reference.statuses.begin(), reference.statuses.end(), reference.dos_statuses.begin(),
                          reference.dos_statuses.end(), std::inserter(plain, plain.end()));
      if (other.statuses != plain) {
        problems.push_back(program + ": the exit statuses other than DOS error codes are " + list(plain) + " in " +
                           reference.where + " but " + list(other.statuses) + " in --help");
      }
      // The phrase has to be in --help exactly when the reference has such statuses.
      if (other.names_dos_codes != !reference.dos_statuses.empty()) {
        problems.push_back(program + ": --help and " + reference.where + " disagree on whether DOS error codes are exit statuses");
      }
    } else if (other.statuses != reference.statuses || other.dos_statuses != reference.dos_statuses) {
      problems.push_back(program + ": the exit statuses are " + list(reference.statuses) + " (DOS error codes " +
                         list(reference.dos_statuses) + ") in " + reference.where + " but " + list(other.statuses) +
                         " (" + list(other.dos_statuses) + ") in " + other.where);
    }
  }
  return problems;
}

// --help, the manual page and docs/reference.md give every program the same options, value
// ranges, values, defaults and exit statuses. Whoever changes an option changes all three.
TEST(OneStoryForTheOptions, HelpManualPagesAndReferenceAgree) {
  const std::string reference = ReadFileText(kReference);
  ASSERT_FALSE(reference.empty()) << kReference;
  for (const Program& p : kPrograms) {
    const ProgramFacts ref = ReferenceFacts(reference, p.name);
    ASSERT_FALSE(ref.options.empty()) << "docs/reference.md has no options table under \"## " << p.name << "\"";
    const ProgramFacts page = PageFacts(ReadFileText(kPages + p.name + ".1"), "packaging/man/" + p.name + ".1");
    std::string problems;
    // Gathered into one message, so that a single run shows the whole list of what has to be
    // changed.
    for (const std::string& line : Disagreements(p.name, ref, {HelpFacts(p), page})) problems += "\n  " + line;
    EXPECT_EQ(problems, "") << "--help, packaging/man/" << p.name << ".1 and docs/reference.md disagree:" << problems;
  }
}

// The readers above on small pieces of each source, so that a disagreement they report is one
// the sources hold (and one they hold is reported).
TEST(OneStoryForTheOptions, ReadsWhatEachSourceSays) {
  ProgramFacts help{"--help", {}, {}, {}, false};
  ReadHelp("Options:\n"
           "  -h,--help                 Print this help message and exit\n"
           "  --open SLOT:INT in [1 - 10]\n"
           "                            play opening slot SLOT\n"
           "  --machine NAME            the emulated PC: 486, pentium, fast (default 486)\n"
           "  --filter on|off:{on,off}  on: the small sound (default); off: the raw wave\n"
           "  --until SECONDS           end at this time, up to 10000000000 s\n"
           "\n"
           "Exit status: 0 after the show, the DOS error code after a stop, 64 for a bad option.\n",
           "", &help);
  EXPECT_EQ(help.options[" --open"].range, "1 to 10");
  EXPECT_EQ(help.options[" --until"].range, "0 to 10000000000");
  EXPECT_EQ(help.options[" --machine"].default_value, "486");
  EXPECT_EQ(help.options[" --filter"].default_value, "on");
  EXPECT_EQ(Joined(help.options[" --filter"].choices), "off on");
  EXPECT_TRUE(help.options.count(" -h") && help.options.count(" --help"));
  EXPECT_EQ(help.statuses, (std::set<int>{0, 64}));
  EXPECT_TRUE(help.names_dos_codes);

  // The sample marks bold in both ways, and the default of --machine is split between a macro line
  // and the text line below it, so it is found only if the lines are joined with the fonts kept.
  const ProgramFacts page = PageFacts(".SH OPTIONS\n"
                                      ".TP\n"
                                      "\\fB\\-\\-machine\\fR \\fINAME\\fR\n"
                                      "The PC:\n"
                                      ".B 486\n"
                                      "(the default) or\n"
                                      ".BR fast .\n"
                                      ".TP\n"
                                      "\\fB\\-\\-seed\\fR \\fIN\\fR\n"
                                      "Seed it (0 to 2\\(ha64\\-1).\n"
                                      ".TP\n"
                                      "\\fB\\-\\-scale\\fR \\fIN\\fR\n"
                                      "Rows (1 to 32).\n"
                                      "The default is the largest that fits.\n"
                                      ".SH EXIT STATUS\n"
                                      ".TP\n"
                                      ".BR 2 \", \" 5\n"
                                      "A stop with this DOS error code.\n"
                                      ".TP\n"
                                      ".B 64\n"
                                      "A bad option.\n",
                                      "page");
  EXPECT_EQ(page.options.at(" --machine").default_value, "486");
  EXPECT_TRUE(page.options.at(" --machine").choices.count("fast"));
  EXPECT_EQ(page.options.at(" --seed").range, "0 to 2^64-1");
  EXPECT_EQ(page.options.at(" --scale").range, "1 to 32");
  EXPECT_EQ(page.options.at(" --scale").default_value, "the largest that fits");
  EXPECT_EQ(page.statuses, (std::set<int>{2, 5, 64}));
  EXPECT_EQ(page.dos_statuses, (std::set<int>{2, 5}));

  const ProgramFacts ref = ReferenceFacts("\n## prog\n\n"
                                          "| option | values | default | what it does |\n"
                                          "|---|---|---|---|\n"
                                          "| `--machine NAME` | `486`, `fast` | `486` | the PC |\n"
                                          "| `--scale N` | 1 to 32 | the largest that fits the desktop | rows |\n"
                                          "| `--filter on\\|off` | `on`, `off` | `on` | the sound |\n"
                                          "\n"
                                          "| status | when |\n|---|---|\n| 0 | done |\n| 2, 5 | a DOS error code |\n"
                                          "\n## next\n\n| option | values | default |\n|---|---|---|\n| `--other` | | |\n",
                                          "prog");
  // Three and not four: --other belongs to the next section.
  EXPECT_EQ(ref.options.size(), 3u);
  EXPECT_TRUE(ref.options.at(" --machine").literal_default);
  EXPECT_EQ(Joined(ref.options.at(" --filter").choices), "off on");
  EXPECT_FALSE(ref.options.at(" --scale").literal_default);
  EXPECT_EQ(ref.statuses, (std::set<int>{0, 2, 5}));

  // A disagreement in each kind is reported, naming the option and both places.
  ProgramFacts other = ref;
  // Any name but --help makes Disagreements use the rules for pages.
  other.where = "page";
  other.options[" --scale"].range = "1 to 16";
  other.options[" --machine"].default_value = "fast";
  other.options.erase(" --filter");
  // An entry without facts is enough, as the check for options unknown to the reference looks at
  // the key alone.
  other.options[" --extra"] = {};
  const std::string problems = [&] {
    std::string s;
    for (const std::string& line : Disagreements("prog", ref, {other})) s += line + "\n";
    return s;
  }();
  EXPECT_NE(problems.find("prog --scale: the range is \"1 to 32\" in docs/reference.md but \"1 to 16\" in page"),
            std::string::npos) << problems;
  EXPECT_NE(problems.find("prog --machine: the default is \"486\" in docs/reference.md but \"fast\" in page"),
            std::string::npos) << problems;
  EXPECT_NE(problems.find("prog --filter: in docs/reference.md but not in page"), std::string::npos) << problems;
  EXPECT_NE(problems.find("prog --extra: in page but not in docs/reference.md"), std::string::npos) << problems;
}

// The window's keys of quadshow's page are those of the window's commands in the one table
// (host/run/commands.cpp), each a tag of its own: none missing, none that the window lacks.
TEST(ManualPages, NameEveryKeyOfTheWindowsCommands) {
  const std::string page = ReadFileText(kPages + "quadshow.1");
  const size_t from = page.find(".SH THE WINDOW'S KEYS");
  ASSERT_NE(from, std::string::npos);
  std::istringstream section(page.substr(from, page.find("\n.SH ", from + 1) - from));
  Names tagged;
  bool tag = false;
  for (std::string line; std::getline(section, line); tag = line == ".TP") {
    if (!tag) continue;
    // "Ctrl+PgDn, Ctrl+PgUp": a tag of two keys.
    std::string text = RoffText(RoffLine(line));
    for (size_t at = 0; at <= text.size();) {
      const size_t end = std::min(text.find(", ", at), text.size());
      tagged.insert(text.substr(at, end - at));
      at = end + 2;
    }
  }
  Names offered;
  for (const host::CommandEntry& e : host::Commands()) {
    if (host::Offers(e, host::Front::kWindow)) offered.insert(host::KeyPressName(e.key));
  }
  EXPECT_EQ(Joined(tagged), Joined(offered)) << "packaging/man/quadshow.1, THE WINDOW'S KEYS";
}

// --- Links ------------------------------------------------------------------------------------

// The anchor that GitHub gives a heading: lower case, punctuation dropped, blanks as "-".
std::string Anchor(const std::string& heading) {
  std::string out;
  for (unsigned char c : heading) {
    // Bytes from 0x80 up are kept, so UTF-8 letters stay whole. Dropped punctuation leaves its
    // blanks behind: "A & b" gives a--b.
    if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) out += static_cast<char>(std::tolower(c));
    else if (c == ' ') out += '-';
  }
  return out;
}

// Every relative link and picture of README.md and docs/*.md names a file of the repository,
// and every #anchor a heading of the page it points into.
TEST(Documentation, EveryRelativeLinkAndPictureResolves) {
  namespace fs = std::filesystem;
  const fs::path source = QUADSHOW_SOURCE_DIR;
  std::vector<fs::path> pages = {source / "README.md"};
  for (const auto& entry : fs::directory_iterator(source / "docs")) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  ASSERT_GT(pages.size(), 1u) << "no pages in docs/";
  auto anchors = [](const fs::path& page) {
    Names out;
    std::istringstream in(ReadFileText(page.string()));
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
      // A # inside a fenced block belongs to the code shown there and is not a heading.
      if (line.rfind("```", 0) == 0) fenced = !fenced;
      if (!fenced && line.rfind("#", 0) == 0) out.insert(Anchor(Trimmed(line.substr(line.find(' ') + 1))));
    }
    return out;
  };
  // The first group takes a Markdown link or picture, the second the source of an img tag; one of
  // them is set in each match.
  const std::regex link(R"re(\]\(([^)\s]+)\)|<img [^>]*src="([^"]+)")re");
  std::string problems;
  size_t links = 0;
  for (const fs::path& page : pages) {
    std::istringstream in(ReadFileText(page.string()));
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("```", 0) == 0) fenced = !fenced;
      if (fenced || line.rfind("    ", 0) == 0) continue;  // code
      for (std::sregex_iterator it(line.begin(), line.end(), link), end; it != end; ++it) {
        const std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
        if (std::regex_search(target, std::regex("^[a-z]+:"))) continue;  // http:, mailto:
        ++links;
        const size_t hash = target.find('#');
        const std::string file = target.substr(0, hash);
        // A target such as #links has no file part and points into the page itself. Others start
        // from the page's own folder, so ../README.md in a page of docs/ is the one at the top.
        const fs::path resolved = file.empty() ? page : (page.parent_path() / file).lexically_normal();
        const std::string from = fs::relative(page, source).string();
        if (!fs::exists(resolved)) {
          problems += "\n  " + from + ": " + target + " (no " + fs::relative(resolved, source).string() + ")";
        } else if (hash != std::string::npos && resolved.extension() == ".md" &&
                   !anchors(resolved).count(target.substr(hash + 1))) {
          problems += "\n  " + from + ": " + target + " (no such heading)";
        }
      }
    }
  }
  // Makes sure the pattern still finds links, as finding none would also leave no problems.
  EXPECT_GT(links, 20u);
  EXPECT_EQ(problems, "") << "links that lead nowhere:" << problems;
}

// The README stays a short guide for a new user: the details belong in docs/.
TEST(Documentation, TheReadmeIsAFewScreens) {
  // The size is in bytes, not characters, so 8192 is the largest that passes.
  const size_t size = ReadFileText(std::string(QUADSHOW_SOURCE_DIR) + "/README.md").size();
  EXPECT_LE(size, 8u * 1024) << "README.md is " << size << " bytes: put the details in the docs/ page they belong to";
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
              "COMP_WORDS[0]=" + std::string(QUADSHOW_BINARY_DIR) + "/$2\n"
              "_quadshow\n"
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

// Each program's table of options for the completion, as the lines "SCOPE NAME WHAT VALUES...".
std::vector<std::vector<std::string>> CompletionTable(const Program& p) {
  const auto r = RunProgram("/usr/bin/env", {"QUADSHOW_COMPLETION_TABLE=1", std::string(QUADSHOW_BINARY_DIR) + "/" + p.path});
  EXPECT_EQ(r.status, 0) << p.name << " " << r.err;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
  }
  return rows;
}

TEST(BashCompletion, EveryOptionWithValuesCompletesThemInEveryProgram) {
  size_t with_values = 0;
  for (const Program& p : kPrograms) {
    for (const auto& row : CompletionTable(p)) {
      ASSERT_GE(row.size(), 3u) << p.name;
      if (row[2] != "one") continue;
      ++with_values;
      const std::string line = p.name + (row[0] == "-" ? "" : " " + row[0]) + " " + row[1] + " ";
      EXPECT_EQ(Joined(Complete(line)), Joined(Names(row.begin() + 3, row.end()))) << line;
    }
  }
  // At least quadshow's --frontend, --machine, --open, --close, --scale, --scaling,
  // --speaker-filter, --terminal-colors, --terminal-graphics and --record-scale, lostool's
  // --format (twice), --resize and --pixel-aspect, and vgascript's --machine: a table that
  // lost its values would pass the loop above.
  EXPECT_GE(with_values, 15u);
}

TEST(BashCompletion, TheValuesOfferedAreThoseQuadshowTakes) {
  for (const auto& row : CompletionTable(kPrograms[0])) {
    for (size_t i = 3; i < row.size(); ++i) {
      // With what an option may need beside it (--record-scale and --record-aspect, --record).
      std::vector<const char*> argv = {"quadshow", "--record", "x.gif", row[1].c_str(), row[i].c_str()};
      host::Options options;
      EXPECT_EQ(host::ParseOptions(static_cast<int>(argv.size()), argv.data(), &options), -1)
          << row[1] << " " << row[i];
    }
  }
}

TEST(BashCompletion, OffersWhatTheProgramsTake) {
  Names profiles;
  for (const platform::Profile& p : platform::Profiles()) profiles.insert(std::string(p.name));
  // Files and folders: a folder offers its folders, or its folders and files.
  const std::string dir = MakeTempDir("completed");
  const std::string file = dir + "/run.keys", folder = dir + "/pictures";
  testing_support::WriteFileBytes(file, "");
  std::filesystem::create_directory(folder);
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
           Case{"quadshow --terminal-colors ", {"auto", "truecolor", "256", "16"}},
           Case{"quadshow --record-scale ", {"1", "2", "3", "4", "5", "6", "7", "8"}},
           Case{"quadshow --frontend = h", {"headless"}},
           Case{"quadshow --keys ", {}},
           Case{"quadshow --seed 7 --fr", {"--frontend"}},
           Case{"quadshow --mute --terminal-g", {"--terminal-graphics"}},
           Case{"quadshow --dir " + dir + "/", {folder}},
           Case{"quadshow --replay " + dir + "/", {folder, file}},
           Case{"lostool encode --p", {"--packed", "--palette-from", "--pixel-aspect"}},
           Case{"lostool check " + dir + "/", {folder}},
           Case{"lostool render " + dir + "/r", {file}},
       }) {
    EXPECT_EQ(Joined(Complete(c.line)), Joined(c.expected)) << c.line;
  }
  // The front ends offered are the ones --help names.
  const std::string help = Help(kPrograms[0]);
  EXPECT_NE(help.find("{auto,window,terminal,headless}"), std::string::npos);
}

}  // namespace
