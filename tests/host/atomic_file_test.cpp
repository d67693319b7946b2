/*
 * Drives AtomicFile through a real temporary folder and checks what a reader of that folder would
 * see at each step. The usual course is Open, writing through stream(), then Commit; Open and
 * Commit return an empty string on success and a text saying what went wrong otherwise. The
 * fixture gives each test a new folder, so listing it shows a temporary left behind.
 */
#include "host/files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/support/file_override.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char name[] = "/tmp/atomic_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    // Removing entries needs write and search permission on the folder itself, so the owner's bits
    // are added back first; the error code keeps a failed cleanup from throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Write(AtomicFile& file, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file.stream());
    return file.Commit();
  }
  // The names in the folder, so that a left-over temporary shows.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

TEST_F(AtomicFileTest, NewFileAppearsWholeOnCommitWithTheUsualMode) {
  // The usual 0666 for a new file, less 022, gives the 0644 expected below. The umask belongs to
  // the whole process, so it is put back once Commit is done.
  const mode_t mask = umask(022);
  AtomicFile file;
  ASSERT_EQ(file.Open(Path("out.png")), "");
  EXPECT_EQ(fs::path(file.temporary_path()).parent_path(), dir_);
  std::fputs("first", file.stream());
  // Flushing moves the text out of the stdio buffer, so the target must stay hidden even when data
  // has already been written out.
  std::fflush(file.stream());
  EXPECT_FALSE(fs::exists(Path("out.png"))) << "visible before Commit";
  EXPECT_EQ(Write(file, " and second"), "");
  umask(mask);
  EXPECT_EQ(Contents(Path("out.png")), "first and second");
  struct stat status {};
  ASSERT_EQ(stat(Path("out.png").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_EQ(Names(), std::vector<std::string>{"out.png"});
}

TEST_F(AtomicFileTest, ReplacementKeepsPermissionsAndTheOldFileUntilCommit) {
  Put(Path("trace.json"), "old");
  ASSERT_EQ(chmod(Path("trace.json").c_str(), 0640), 0);
  AtomicFile file;
  ASSERT_EQ(file.Open(Path("trace.json")), "");
  std::fputs("new", file.stream());
  std::fflush(file.stream());
  EXPECT_EQ(Contents(Path("trace.json")), "old");
  EXPECT_EQ(file.Commit(), "");
  EXPECT_EQ(Contents(Path("trace.json")), "new");
  struct stat status {};
  ASSERT_EQ(stat(Path("trace.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(AtomicFileTest, WithoutCommitNothingChangesAndNoTemporaryStays) {
  Put(Path("kept.png"), "old");
  {
    // Leaving this block destroys both objects with text written and no Commit, one over an
    // existing file and one for a new name.
    AtomicFile replaced, fresh;
    ASSERT_EQ(replaced.Open(Path("kept.png")), "");
    ASSERT_EQ(fresh.Open(Path("never.png")), "");
    std::fputs("partial", replaced.stream());
    std::fputs("partial", fresh.stream());
  }
  AtomicFile abandoned;
  ASSERT_EQ(abandoned.Open(Path("kept.png")), "");
  abandoned.Abandon();
  EXPECT_EQ(abandoned.stream(), nullptr);
  EXPECT_NE(abandoned.Commit(), "");
  EXPECT_EQ(Contents(Path("kept.png")), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"kept.png"});
}

TEST_F(AtomicFileTest, LinkStaysALinkAndTheFileItNamesIsReplaced) {
  Put(Path("real.json"), "old");
  // The link is relative, so its target has to be found from the link's folder and not from the
  // current directory.
  fs::create_symlink("real.json", Path("link.json"));
  AtomicFile file;
  ASSERT_EQ(file.Open(Path("link.json")), "");
  EXPECT_EQ(Write(file, "new"), "");
  EXPECT_TRUE(fs::is_symlink(Path("link.json")));
  EXPECT_EQ(Contents(Path("real.json")), "new");
}

TEST_F(AtomicFileTest, LongestNamesStillGetATemporary) {
  // Common Linux file systems allow 255 bytes in a name, so a temporary named by adding a suffix
  // to the target's name could not be created.
  const std::string name(255, 'n');
  AtomicFile file;
  ASSERT_EQ(file.Open(Path(name)), "");
  EXPECT_EQ(Write(file, "x"), "");
  EXPECT_EQ(Contents(Path(name)), "x");
}

TEST_F(AtomicFileTest, DevicesAreWrittenInPlaceAndTheirErrorsReported) {
  AtomicFile null_device;
  ASSERT_EQ(null_device.Open("/dev/null"), "");
  EXPECT_EQ(Write(null_device, "discarded"), "");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  AtomicFile full;
  ASSERT_EQ(full.Open("/dev/full"), "");
  // /dev/full opens normally and refuses the data. Seven bytes fit in the stdio buffer, so the
  // error may first appear when Commit flushes them.
  EXPECT_EQ(Write(full, "nowhere"), "/dev/full: No space left on device");

  // A plain open for writing waits until a pipe has a reader; here Open has to return with a
  // reason instead.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  AtomicFile unread;
  EXPECT_EQ(unread.Open(Path("fifo")), Path("fifo") + ": nothing reads from this pipe");
}

TEST_F(AtomicFileTest, TargetsThatCannotBeWrittenGiveOneLineAndLeaveNothing) {
  fs::create_directory(Path("folder"));
  fs::create_directory(Path("closed"));
  fs::create_symlink("loop", Path("loop"));
  struct Case {
    std::string target;
    std::string reason;
    bool as_user = false;  // root may write anywhere
  };
  const Case cases[] = {
      {Path("folder"), "is a folder"},
      {Path("folder") + "/", "is a folder"},
      {Path("missing/out.png"), "No such file or directory"},
      {Path("loop"), "Too many levels of symbolic links"},
      {Path(std::string(5000, 'x')), "File name too long"},
      {Path("closed/out.png"), "Permission denied", true},
  };
  // mkdtemp makes the folder 0700. At 0755 another user can pass through it, so "Permission
  // denied" comes from the closed folder and not from this one.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Path("closed").c_str(), 0555), 0);
  for (const Case& c : cases) {
    std::optional<testing_support::WithoutFileOverride> as_user;
    if (c.as_user) as_user.emplace();
    AtomicFile file;
    const std::string reason = file.Open(c.target);
    EXPECT_EQ(reason, c.target + ": " + c.reason);
    EXPECT_EQ(file.stream(), nullptr) << c.target;
  }
  EXPECT_TRUE(fs::is_empty(Path("closed")));
  EXPECT_TRUE(fs::is_empty(Path("folder")));
}

}  // namespace
}  // namespace host
