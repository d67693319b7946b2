// An installed tree, as `cmake --install` with DESTDIR lays it out: the programs run from it
// with the pictures installed beside them, and play those pictures when the current
// directory holds none.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/test_machine.h"

namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RunProgram;

// The whole standard output of a show that ends normally. The tests compare it exactly, so the
// line breaks at both ends count.
const char kCredit[] = "\n  Grebenfloh 1996 - danke schoen!\n";

// A file that cannot be opened reads as an empty text, so the searches for expected phrases in the
// caller fail rather than this helper.
std::string Gunzip(const std::string& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) return "";
  std::string text;
  char buffer[4096];
  // gzread gives 0 at the end and a negative number on an error. Both end the loop, and the text
  // read up to then is kept.
  for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  gzclose(in);
  return text;
}

// The tests share one installed tree through the static members, so a test must leave the tree as
// it found it and put files of its own in other temporary folders.
class InstalledTree : public ::testing::Test {
 protected:
  // One install for the whole suite: the prefix /usr under a temporary DESTDIR.
  static void SetUpTestSuite() {
    destdir_ = new std::string(MakeTempDir("destdir"));
    // The install program takes DESTDIR from its environment, so it must be set before the run. It
    // is unset right after, so that programs started later do not inherit it.
    setenv("DESTDIR", destdir_->c_str(), 1);
    install_ = new testing_support::ProcessResult(
        RunProgram(QUADSHOW_CMAKE_COMMAND, {"--install", QUADSHOW_BINARY_DIR, "--prefix", "/usr", "--component", "quadshow"}));
    unsetenv("DESTDIR");
  }
  static void TearDownTestSuite() {
    // The path of the tree lives in the string, so the tree has to go before the string is
    // deleted.
    std::filesystem::remove_all(*destdir_);
    delete destdir_;
    delete install_;
  }
  // A fatal failure here skips the test body, so a failed install shows its own output instead of
  // a list of missing files.
  void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->out << install_->err; }

  // Takes a path without a leading slash: "bin/quadshow" becomes the DESTDIR followed by
  // /usr/bin/quadshow.
  static std::string Usr(const std::string& path) { return *destdir_ + "/usr/" + path; }
  static std::string Pictures() { return Usr("share/quadshow/pictures"); }

  static std::string* destdir_;
  static testing_support::ProcessResult* install_;
};

std::string* InstalledTree::destdir_ = nullptr;
testing_support::ProcessResult* InstalledTree::install_ = nullptr;

TEST_F(InstalledTree, HoldsEveryFileWhereTheSystemLooksForIt) {
  for (const char* file :
       {"bin/quadshow", "bin/lostool", "bin/vgascript", "share/quadshow/pictures/schutz.los",
        "share/quadshow/pictures/wirkungs.los", "share/quadshow/pictures/sinn.los",
        "share/quadshow/pictures/nutz.los", "share/man/man1/quadshow.1.gz", "share/man/man1/lostool.1.gz",
        "share/man/man1/vgascript.1.gz", "share/applications/quadshow.desktop",
        "share/icons/hicolor/32x32/apps/quadshow.png", "share/icons/hicolor/128x128/apps/quadshow.png",
        "share/doc/quadshow/README.md", "share/doc/quadshow/docs/reference.md",
        "share/doc/quadshow/FAITHFUL.md", "share/doc/quadshow/LICENSE",
        "share/doc/quadshow/copyright", "share/doc/quadshow/changelog.gz",
        "share/bash-completion/completions/quadshow", "share/bash-completion/completions/lostool",
        "share/zsh/vendor-completions/_quadshow"}) {
    // An expectation rather than an assertion, so that one run names every missing file.
    EXPECT_TRUE(std::filesystem::is_regular_file(Usr(file))) << file;
  }
  // Files that name install paths name the prefix, never the DESTDIR of the install.
  const std::string desktop = ReadFileText(Usr("share/applications/quadshow.desktop"));
  // The line breaks around the text make it match a whole line: an option added at its end would
  // fail the test too.
  EXPECT_NE(desktop.find("\nExec=quadshow --frontend window --desktop --dir /usr/share/quadshow/pictures\n"),
            std::string::npos)
      << desktop;
  EXPECT_NE(desktop.find("\nIcon=quadshow\n"), std::string::npos);
  const std::string page = Gunzip(Usr("share/man/man1/quadshow.1.gz"));
  // The page is roff source, in which each hyphen of an option is written with a backslash before
  // it.
  EXPECT_NE(page.find("quadshow \\-\\-dir /usr/share/quadshow/pictures"), std::string::npos);
  EXPECT_EQ(page.find(*destdir_), std::string::npos);
  // A placeholder ahead of "@14" would make the first position smaller than the second. With no @
  // in the page both are npos, which also passes.
  EXPECT_EQ(page.find('@'), page.find("@14"));  // every @NAME@ replaced
}

TEST_F(InstalledTree, HoldsTheModulesWhereTheProgramLoadsThem) {
  // The modules expected are those at the top of the build folder, so a build without optional
  // modules asks for none.
  for (const auto& entry : std::filesystem::directory_iterator(QUADSHOW_BINARY_DIR)) {
    if (entry.path().extension() != ".so") continue;
    const std::string installed = Usr("lib/quadshow/") + entry.path().filename().string();
    ASSERT_TRUE(std::filesystem::is_regular_file(installed)) << installed;
    // The mask keeps the nine read, write and execute bits, and 0644 means that nobody may execute
    // the module.
    EXPECT_EQ(std::filesystem::status(installed).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644))
        << installed;
  }
  if (std::filesystem::exists(std::string(QUADSHOW_BINARY_DIR) + "/quadshow-window.so")) {
    // Without a display the window cannot open, but the module must have been found.
    const auto window = RunProgram(Usr("bin/quadshow"), {"--frontend", "window", "--dir", Pictures()});
    EXPECT_NE(window.status, 0);
    EXPECT_EQ(window.err.find("not installed"), std::string::npos) << window.err;
  }
}

TEST_F(InstalledTree, PlaysTheInstalledPicturesAndChecksThem) {
  const auto show = RunProgram(Usr("bin/quadshow"),
                               {"--frontend", "headless", "--machine", "fast", "--dir", Pictures()});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.out, kCredit);
  const auto check = RunProgram(Usr("bin/lostool"), {"check", Pictures()});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("a working picture set"), std::string::npos) << check.out;
}

TEST_F(InstalledTree, BundledPicturesPlayOnlyWhereTheCurrentDirectoryHasNone) {
  const std::string empty = MakeTempDir("nopictures");
  const std::string some = MakeTempDir("somepictures");
  // Copied under an upper-case name: the last case below expects wirkungs.los to be the first one
  // missing, so SCHUTZ.LOS must have been accepted as schutz.los.
  std::filesystem::copy_file(Pictures() + "/schutz.los", some + "/SCHUTZ.LOS");
  // The common end of the three failing messages. It starts with a semicolon because it follows
  // the reason on the same line.
  const std::string hint = "; the bundled pictures are in " + Pictures() + ": quadshow --dir " + Pictures() + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string cwd;
    int status;
    std::string out, err;
  };
  // Only the first case falls back to the bundled pictures. An empty folder named with --dir is an
  // error with status 2, and a folder that does not exist gives status 3.
  for (const Case& c : {
           Case{{}, empty, 0, kCredit,
                "quadshow: no pictures in the current directory: playing the bundled ones in " + Pictures() + "\n"},
           // A folder given, or one holding some of the four, plays as the show plays it.
           Case{{"--dir", empty}, empty, 2, "Runtime error 002 at 0002:0F1A.\n",
                "quadshow: schutz.los is missing in " + empty + hint},
           Case{{"--dir", empty + "/gone"}, empty, 3, "Runtime error 003 at 0002:0F1A.\n",
                "quadshow: schutz.los is missing: the folder " + empty + "/gone does not exist" + hint},
           Case{{}, some, 2, "Runtime error 002 at 0002:0C5E.\n",
                "quadshow: wirkungs.los is missing in the current directory" + hint},
       }) {
    std::vector<std::string> args = {"--frontend", "headless", "--machine", "fast"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunProgram(Usr("bin/quadshow"), args, c.cwd);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, c.out) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  // A picture set that loads says nothing.
  const auto ok = RunProgram(Usr("bin/quadshow"), {"--frontend", "headless", "--machine", "fast", "--dir",
                                                   Pictures()});
  EXPECT_EQ(ok.err, "");
}

}  // namespace

// The Debian package, made as `cmake --build build --target package` makes it, installed into
// and removed from a tree of its own with dpkg --root, so that the machine is left alone.
TEST(DebianPackage, InstallsRunsAndRemovesCleanly) {
  const std::string dir = MakeTempDir("deb");
  const std::string cpack = std::filesystem::path(QUADSHOW_CMAKE_COMMAND).parent_path() / "cpack";
  const std::string build = QUADSHOW_BINARY_DIR;
  const auto made = RunProgram(cpack, {"--config", build + "/CPackConfig.cmake", "-B", dir});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::string deb;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << made.out;

  // No maintainer scripts: the modules need no ldconfig, and a postrm would keep the removed
  // package in dpkg's database until a purge.
  const auto control = RunProgram("/usr/bin/dpkg-deb", {"--info", deb});
  for (const char* script : {"preinst", "postinst", "prerm", "postrm"}) {
    EXPECT_EQ(control.out.find(script), std::string::npos) << control.out;
  }
  const auto depends = RunProgram("/usr/bin/dpkg-deb", {"-f", deb, "Depends"});
  for (const char* library : {"libc6", "libstdc++6", "libpng16-16"}) {
    EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;
  }
  const auto contents = RunProgram("/usr/bin/dpkg-deb", {"-c", deb});
  std::istringstream lines(contents.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string path = line.substr(line.rfind(' ') + 1);
    if (path == "./") continue;
    EXPECT_EQ(path.rfind("./usr/", 0), 0u) << line;
    EXPECT_EQ(path.rfind("./usr/local/", 0), std::string::npos) << line;
    if (path.rfind("./usr/lib/quadshow/", 0) == 0 && path.back() != '/') {
      EXPECT_EQ(line.rfind("-rw-r--r-- ", 0), 0u) << "a module is a plain file: " << line;
    }
    EXPECT_EQ(line.find("root/root"), 11u) << line;
    // The same package whether the web site was built beside it or not.
    EXPECT_EQ(path.rfind("./usr/share/quadshow/web", 0), std::string::npos) << line;
  }

  const std::string root = dir + "/root";
  std::filesystem::create_directories(root + "/var/lib/dpkg/info");
  std::filesystem::create_directories(root + "/var/lib/dpkg/updates");
  testing_support::WriteFileBytes(root + "/var/lib/dpkg/status", "");
  const std::vector<std::string> dpkg = {"--root=" + root, "--force-not-root", "--force-script-chrootless"};
  std::vector<std::string> install = dpkg;
  // The tree's dpkg knows only the machine's architecture; a cross build's package is another's.
  install.insert(install.end(), {"--force-depends", "--force-architecture", "-i", deb});
  const auto installed = RunProgram("/usr/bin/dpkg", install);
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  const auto show = RunProgram(root + "/usr/bin/quadshow", {"--frontend", "headless", "--machine", "fast",
                                                            "--dir", root + "/usr/share/quadshow/pictures"});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.out, kCredit);

  std::vector<std::string> remove = dpkg;
  remove.insert(remove.end(), {"-r", "quadshow"});
  const auto removed = RunProgram("/usr/bin/dpkg", remove);
  EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
  for (const char* path : {"/usr/bin", "/usr/share/quadshow", "/usr/share/doc/quadshow", "/usr/lib/quadshow"}) {
    EXPECT_FALSE(std::filesystem::exists(root + path)) << path;
  }
  // Removed, not left as "rc" (config-files) for a purge to finish.
  std::vector<std::string> query = {"--root=" + root, "-W", "-f=${db:Status-Abbrev}", "quadshow"};
  const auto state = RunProgram("/usr/bin/dpkg-query", query);
  EXPECT_EQ(state.out.rfind("rc", 0), std::string::npos) << state.out;
  EXPECT_EQ(state.out.rfind("un", 0) == 0 || state.status != 0, true) << state.out << state.err;
  std::filesystem::remove_all(dir);
}
