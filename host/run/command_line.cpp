#include "host/run/command_line.h"

#include "host/run/message.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace host {

namespace {

constexpr char kOffersName[] = "offers:";

// The number of single-character insertions, deletions, substitutions and swaps of two
// neighbours that turn a into b.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The long names ("--dir") of the options that the command line can take where it went
// wrong: the program's own and those of the subcommand given, or of every subcommand when
// none was.
std::vector<std::string> KnownOptions(const CLI::App& app) {
  std::vector<std::string> names = {"--help"};
  auto add = [&names](const CLI::App* from) {
    for (const CLI::Option* o : from->get_options()) {
      for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    }
  };
  add(&app);
  const std::vector<const CLI::App*> all = app.get_subcommands([](const CLI::App*) { return true; });
  bool any_given = false;
  for (const CLI::App* sub : all) any_given |= sub->parsed();
  for (const CLI::App* sub : all) {
    if (!any_given || sub->parsed()) add(sub);
  }
  return names;
}

// CLI11's "--record: At Most 1 required but received 2" for an option of one value given
// more than once: "--record given twice: give it once"; "" for any other message.
std::string GivenAgainMessage(const std::string& message) {
  constexpr std::string_view kMarker = ": At Most 1 required but received ";
  const size_t at = message.find(kMarker);
  if (at == std::string::npos || at == 0) return "";
  const std::string times = message.substr(at + kMarker.size());
  return message.substr(0, at) + " given " + (times == "2" ? "twice" : times + " times") + ": give it once";
}

}  // namespace

std::string NearestOption(const std::string& word, const std::vector<std::string>& known) {
  const std::string_view name = std::string_view(word).substr(0, word.find('='));
  std::string best;
  size_t best_distance = 0;
  for (const std::string& k : known) {
    const size_t distance = EditDistance(name, k);
    if (best.empty() || distance < best_distance) {
      best = k;
      best_distance = distance;
    }
  }
  // Close enough to be a slip of the fingers, not another word: a third of the name, at
  // least two edits. A name that is the start of a known one is taken as its abbreviation.
  const size_t letters = name.size() > 2 ? name.size() - 2 : 0;
  if (!best.empty() && best_distance <= std::max<size_t>(2, letters / 3)) return best;
  for (const std::string& k : known) {
    if (name.size() >= 4 && k.rfind(name, 0) == 0) return k;
  }
  return "";
}

std::string UnknownOptionMessage(const CLI::App& app, int argc, const char* const* argv) {
  const std::vector<std::string> known = KnownOptions(app);
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.size() < 3 || word.rfind("--", 0) != 0) continue;
    const std::string name = word.substr(0, word.find('='));
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    const std::string nearest = NearestOption(name, known);
    return "unknown option " + name + (nearest.empty() ? "" : " (did you mean " + nearest + "?)");
  }
  return "";
}

int FinishStandardOutput(const char* program, int status, int write_failure, int written_errno) {
  errno = 0;
  const bool ok = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (ok || status != 0) return status;
  const int error = errno != 0 ? errno : written_errno;
  std::fprintf(stderr, "%s: standard output: %s\n", program, error != 0 ? std::strerror(error) : "write error");
  return write_failure;
}

CLI::Validator Offers(const std::vector<std::string>& values) {
  std::string name = kOffersName;
  for (const std::string& v : values) name += " " + v;
  return CLI::Validator([](const std::string&) { return std::string(); }, "", name);
}

std::vector<std::string> OfferedValues(CLI::Option& option) {
  std::vector<std::string> values;
  for (int i = 0;; ++i) {
    const CLI::Validator* check = nullptr;
    try {
      check = option.get_validator(i);
    } catch (const CLI::OptionNotFound&) {
      break;
    }
    const std::string& name = check->get_name();
    const std::string description = check->get_description();
    long lo = 0, hi = 0;
    if (name.rfind(kOffersName, 0) == 0) {
      std::istringstream words(name.substr(std::strlen(kOffersName)));
      for (std::string w; words >> w;) values.push_back(w);
    } else if (description.size() > 2 && description.front() == '{' && description.back() == '}') {
      std::istringstream items(description.substr(1, description.size() - 2));
      for (std::string v; std::getline(items, v, ',');) values.push_back(v);
    } else if (std::sscanf(description.c_str(), "INT in [%ld - %ld]", &lo, &hi) == 2 && lo <= hi && hi - lo < 100) {
      for (long v = lo; v <= hi; ++v) values.push_back(std::to_string(v));
    }
  }
  return values;
}

std::string CompletionTable(CLI::App& app) {
  std::string table;
  auto describe = [&table](CLI::App& from, const std::string& scope) {
    for (CLI::Option* o : from.get_options()) {
      std::string what;
      const std::vector<std::string> values = OfferedValues(*o);
      if (!values.empty()) {
        what = "one";
        for (const std::string& v : values) what += " " + v;
      } else if (o->get_items_expected_max() == 0) {
        what = "flag";
      } else {
        // The value's form as --help names it: a file (or folder), a folder, or a text of
        // its own form; the words that are no option are files unless named a folder.
        const std::string form = o->get_positional() ? o->get_name() : o->get_type_name();
        const bool file = form.find("FILE") != std::string::npos || form.find("OUT") != std::string::npos ||
                          form.find("IMAGE") != std::string::npos;
        const bool dir = form.find("DIR") != std::string::npos;
        what = file ? "file" : dir ? "dir" : o->get_positional() ? "file" : "text";
      }
      std::vector<std::string> names;
      for (const std::string& n : o->get_snames()) names.push_back("-" + n);
      for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
      if (o->get_positional()) names = {"@"};
      for (const std::string& n : names) table += scope + " " + n + " " + what + "\n";
    }
  };
  describe(app, "-");
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    table += "- " + sub->get_name() + " command\n";
    describe(*sub, sub->get_name());
  }
  return table;
}

int ParseCommandLine(CLI::App& app, int argc, const char* const* argv, const char* program,
                     int write_failure) {
  const std::string version = std::string(program) + " " QUADSHOW_VERSION;
  app.set_version_flag("--version", version);
  if (std::getenv("QUADSHOW_COMPLETION_TABLE") != nullptr) {
    const std::string table = CompletionTable(app);
    errno = 0;
    std::fputs(table.c_str(), stdout);
    return FinishStandardOutput(program, 0, write_failure, errno);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    const std::string help = app.help();  // the help of the subcommand given, if any
    errno = 0;
    std::fputs(help.c_str(), stdout);
    return FinishStandardOutput(program, 0, write_failure, errno);
  } catch (const CLI::CallForVersion&) {
    std::puts(version.c_str());
    return FinishStandardOutput(program, 0, write_failure);
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
      if (std::string unknown = UnknownOptionMessage(app, argc, argv); !unknown.empty()) message = unknown;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
      if (std::string again = GivenAgainMessage(message); !again.empty()) message = again;
    }
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    WriteMessage(std::string(program) + ": " + message);
    return kExitBadOption;
  }
  return -1;
}

}  // namespace host
