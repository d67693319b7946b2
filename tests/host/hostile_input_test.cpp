// The programs given what a careless or hostile user gives them: pictures missing, replaced
// by folders, pipes, devices, link loops, cut-off and corrupted files, sparse files of
// gigabytes, unreadable files, bad options, standard output closed or full, targets that
// cannot be written, full disks. Each row runs one command line and checks its status, its
// output, its one line of error, that no file was left half-written and that nothing was
// written to the picture folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;

// Drives each row of a table through a shell command in a folder of its own and checks what is
// left afterwards. A row travels as data: its setup and command go to Shell, which forks, points
// the standard streams where the row's Stdout value says, and brings back the status and text as
// an Outcome. The order matters: pictures are copied, setup damages them, Snapshot records that
// damaged state, and then the command under test runs and the folder is compared with the record.
// Rows share no mutable state beyond the machine itself, so one can be added or run alone.
enum class Stdout { kCaptured, kClosed, kFull, kBrokenPipe };

// Filled by position in kRows, so the order of the fields is part of the table's format. The
// fields from stdout_mode on have defaults and can be left off the end of a row; to set a later
// one, the earlier ones must be written out too, as the full-disk rows do to reach needs_mount.
struct Row {
  // Becomes part of the test's name and of the temporary folder's name, so it must be unique in
  // the table and made of letters, digits and underscores, as googletest demands.
  const char* name;
  // Must end with status 0, or the test stops before the command. Steps joined with && make a
  // failure in the middle count.
  std::string setup;    // shell, run in the fixture folder before the command
  // A row that also wants to see what was left behind saves the status first: in "s=$?; ls; exit
  // $s" the listing goes to standard output while the program's own status still reaches the test.
  std::string command;  // shell: $Q quadshow, $L lostool, $V vgascript, $RUN a quick show run
  // The status of the whole shell command, not necessarily of the program alone. Where a row
  // expects a "Runtime error NNN" line, this is the same number: 002 goes with 2, 106 with 106.
  int status;
  std::string out;      // standard output exactly ("*": anything)
  // An ECMAScript regular expression, so literal brackets and parentheses need a backslash. A
  // backslash printed by the program takes four in the C++ source: "\\\\x1B" reaches the regex as
  // \\x1B and matches the four visible characters \x1B.
  std::string err;      // a pattern for all of standard error
  Stdout stdout_mode = Stdout::kCaptured;
  // A non-empty text also demands that the trace holds an exit event. Rows that give "never" get
  // that check of a finished trace along with the search for the word.
  std::string trace_lacks;  // text the run's trace t.jsonl must not hold
  // Such a row is skipped, not failed, where the test may not mount anything.
  bool needs_mount = false;  // a tiny file system of its own
};

struct Outcome {
  // Stays -1 when the pipe cannot be made or the run is killed at the limit. No row expects it and
  // no real ending gives it, since exit codes run from 0 to 255 and signals are added to 128, so
  // such a run cannot pass for a result.
  int status = -1;
  std::string out, err;
};

// Runs command under /bin/sh in dir; a run that outlives the limit is killed and fails.
Outcome Shell(const std::string& dir, const std::string& command, Stdout mode = Stdout::kCaptured) {
  // The captures lie in the same folder the command runs in. The leading dot keeps them out of a
  // plain ls, whose output many rows compare exactly, and being beside pics rather than in it they
  // do not disturb the picture snapshot.
  const std::string out_path = dir + "/.stdout", err_path = dir + "/.stderr";
  int pipe_fds[2] = {-1, -1};
  // The pipe has to exist before the fork so that both processes hold it and both can close its
  // reading end.
  if (mode == Stdout::kBrokenPipe && pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leads a process group of its own, whose number is its pid. Whatever the shell
    // starts, background jobs included, joins that group, so one kill at the time limit reaches
    // all of it and not the test program.
    setpgid(0, 0);
    // The child leaves through _exit here and below: a plain exit would run the test program's
    // exit handlers and could write its buffered output a second time.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Full paths, since the shell has already moved into the fixture folder by the time it uses
    // them.
    const std::string bin = QUADSHOW_BINARY_DIR;
    setenv("Q", (bin + "/quadshow").c_str(), 1);
    setenv("L", (bin + "/tools/lostool/lostool").c_str(), 1);
    setenv("V", (bin + "/tools/vgascript/vgascript").c_str(), 1);
    // The rows use these variables unquoted, so the shell splits them at blanks into program and
    // arguments; a build folder with a blank in its path would be split too. The picture folder is
    // relative, which is why a row that first changes into another folder calls $Q instead of
    // $RUN.
    setenv("RUN", (bin + "/quadshow --dir pics --machine fast --time 12:00:00.00").c_str(), 1);
    // Root passes permission checks, so chmod 000 would hide nothing from it and the "Permission
    // denied" rows would see a normal run. When the tests run as root, the prefix drops to an
    // unprivileged numeric id; any other user already meets the refusal.
    setenv("AS_USER", geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "", 1);
    // Without these two variables the program is not pointed at the tester's X11 or Wayland
    // display, so a run behaves alike on a desktop and on a build machine.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // A command that reads standard input meets end of file at once instead of waiting for the
    // terminal of whoever runs the tests.
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    // Truncated at each run, because several runs share the folder: a setup's messages must not
    // turn up in the command's standard error.
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    switch (mode) {
      case Stdout::kCaptured: dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1); break;
      // Comes after the other files are opened. An open takes the lowest free descriptor, so with
      // 1 closed earlier one of them would land there and the program would have a working
      // standard output instead of "Bad file descriptor".
      case Stdout::kClosed: close(1); break;
      // Opening this device succeeds and each write to it fails with "No space left on device",
      // which imitates a full disk without filling one.
      case Stdout::kFull: dup2(open("/dev/full", O_WRONLY), 1); break;
      case Stdout::kBrokenPipe:
        // A pipe counts as broken when no process holds its reading end, so the child gives up its
        // copy here and the parent does the same after the fork. One copy left open would let
        // writes succeed into the pipe's buffer.
        close(pipe_fds[0]);
        dup2(pipe_fds[1], 1);
        break;
    }
    // An ignored signal stays ignored across exec. If whatever started the tests ignores SIGPIPE,
    // the program would inherit that and the closed-pipe rows would prove nothing; with the
    // default action restored, a program that does not handle the case itself is killed and shows
    // 141 instead of the expected status.
    signal(SIGPIPE, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached when exec fails, since a successful one does not return. 127 is also what a shell
    // gives for a command it cannot find.
    _exit(127);
  }
  // The descriptors are still -1 in the modes that use no pipe. The parent has to drop the writing
  // end as well, or each such run would leave a descriptor open in the test program.
  if (pipe_fds[0] >= 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
  }
  Outcome o;
  int status = 0;
  // A steady clock, so that setting the system time during a run neither cuts the limit short nor
  // stretches it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // With WNOHANG the call gives 0 while the child still runs, so the loop can watch the deadline;
  // a blocking wait would hang along with a program that hangs, for example on a pipe without a
  // writer.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The minus sign addresses the whole process group. Killing the shell alone could leave the
      // program it started running on after the test.
      kill(-pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends soon; it collects the child, which
      // would otherwise remain as a zombie.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "still running after 60 s: " << command;
      // Returns without reading the captures, so the caller sees status -1 and empty texts beside
      // the failure recorded above.
      return o;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Follows the shell's convention for signals: an exit with 101 gives 101, a death by SIGPIPE,
  // signal 13, gives 128 + 13 = 141. A crash therefore shows as a number that can be told from the
  // documented statuses in the table.
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The file is made in the captured mode alone; in the others the text is not compared by the
  // test.
  o.out = ReadFileText(out_path);
  o.err = ReadFileText(err_path);
  std::error_code ignored;
  // The overload with an error code is needed because out_path does not exist in the other modes,
  // and a missing file is no reason to throw. Removing both keeps one run's text from being read
  // as the next one's.
  fs::remove(out_path, ignored);
  fs::remove(err_path, ignored);
  return o;
}

// Every file under dir with its size and contents, so that any change shows.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code error;
  // Folders that may not be opened are passed over, so with pics at mode 000 an ordinary user gets
  // the same empty map before and after. The iterator does not follow links to folders, which
  // keeps link loops from trapping the walk.
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code e;
    // Asks about the entry itself, not what it points to. A picture linked to /dev/zero or to
    // itself is noted as a link and is not opened; following it would read without end or fail.
    const auto status = it->symlink_status(e);
    // Pipes, sockets and devices keep this word. They must not be opened here: reading a pipe that
    // has no writer would block the test program itself, outside the reach of Shell's time limit.
    std::string what = "other";
    if (fs::is_symlink(status)) {
      what = "link";
    } else if (fs::is_regular_file(status)) {
      const auto size = fs::file_size(it->path(), e);
      // Files under 1 MiB (1048576 bytes) are compared byte for byte. From there on the size
      // stands for the contents, so the sparse 2G picture is recorded as "size 2147483648" instead
      // of being read into memory twice.
      what = size < (1u << 20) ? ReadFileText(it->path()) : "size " + std::to_string(size);
    } else if (fs::is_directory(status)) {
      what = "folder";
    }
    // Keyed by the path below dir, so files added or removed show as well as changed ones: the two
    // maps then differ in their keys.
    files[it->path().lexically_relative(dir).string()] = what;
  }
  return files;
}

// Temporaries of an atomic write look like ".NAME.XXXXXXXX~".
std::vector<std::string> LeftOverTemporaries(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code error;
  // Walks the whole fixture folder and not just pics, because outputs are written beside the
  // pictures, in folders the row names.
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    // The shortest name of the pattern, with a single letter for NAME, has 1 + 1 + 1 + 8 + 1 = 12
    // characters and passes the length test. The capture files start with a dot too but do not end
    // in a tilde.
    if (name.size() > 10 && name[0] == '.' && name.back() == '~') found.push_back(it->path().string());
  }
  return found;
}

// Carries no state of its own; googletest makes a fresh object for each row and hands the row over
// through GetParam.
class HostileInputTest : public ::testing::TestWithParam<Row> {};

// The checks after the command use EXPECT, so one run reports all that went wrong: a bad status
// does not hide a changed picture folder. Only a failed setup, which makes the rest meaningless,
// stops the test early.
TEST_P(HostileInputTest, EndsAsDocumentedAndLosesNothing) {
  const Row& row = GetParam();
  const std::string dir = MakeTempDir(std::string("hostile-") + row.name);
  // The row gets its own copy to delete, cut or replace, and the source tree stays untouched.
  // Without the recursive option the copy takes the files directly in the folder and not its
  // subfolders.
  fs::copy(std::string(QUADSHOW_SOURCE_DIR) + "/pictures", dir + "/pics");
  if (row.needs_mount) {
    // A trial of the same tools the row will use: unshare -m gives the command a private mount
    // namespace, so the mount on /mnt is not seen outside and vanishes when the command ends. It
    // usually needs root, and its refusal says nothing about the programs under test.
    if (Shell(dir, "unshare -m mount -t tmpfs tmpfs /mnt").status != 0) {
      GTEST_SKIP() << "a file system of its own cannot be mounted here";
    }
  }
  if (!row.setup.empty()) {
    // Uses the default captured mode whatever the row asks for, since a closed or full standard
    // output is meant for the command and could break the setup.
    const Outcome made = Shell(dir, row.setup);
    ASSERT_EQ(made.status, 0) << row.setup << "\n" << made.err;
  }
  // Taken after the setup, because many setups damage the pictures on purpose. Taken earlier, it
  // would report the row's own damage as the program's.
  const auto pictures = Snapshot(dir + "/pics");

  const Outcome o = Shell(dir, row.command, row.stdout_mode);

  EXPECT_EQ(o.status, row.status) << row.command << "\n" << o.err;
  // In the closed, full and broken modes nothing can be captured, so the row's out is not looked
  // at there and the status and standard error carry the check.
  if (row.stdout_mode == Stdout::kCaptured && row.out != "*") {
    EXPECT_EQ(o.out, row.out) << row.command;
  }
  // regex_match must cover the whole text, and a dot does not match a line end. A pattern such as
  // "quadshow: --time: .*\n" therefore accepts exactly one line: a second message, or a missing
  // line end, fails it.
  EXPECT_TRUE(std::regex_match(o.err, std::regex(row.err))) << row.command << "\nstderr: " << o.err;
  // A difference here means that the command wrote, removed or replaced something in its input
  // folder, even if its status and output were right.
  EXPECT_EQ(Snapshot(dir + "/pics"), pictures) << "the picture folder changed: " << row.command;
  // Sees what is on the ordinary file system. The small disks of the full-disk rows are gone with
  // their mount namespace by now, so those rows run ls -a inside the command and compare the
  // listing as output.
  EXPECT_EQ(LeftOverTemporaries(dir), std::vector<std::string>{}) << row.command;
  if (!row.trace_lacks.empty()) {
    const std::string trace = ReadFileText(dir + "/t.jsonl");
    // Checked before the search below, since a trace that broke off early, or was not written,
    // would lack the unwanted text too and seem to pass.
    EXPECT_NE(trace.find("\"event\":\"exit\""), std::string::npos) << "the trace is not finished";
    // A plain text search, so a number also matches as the start of a longer one: "step":5 would
    // be found in "step":50 as well. That suits rows that want the show to have stopped before
    // that step.
    EXPECT_EQ(trace.find(row.trace_lacks), std::string::npos) << row.trace_lacks;
  }
  std::error_code ignored;
  // The folder itself needs its owner rights back first, as the shell started below has to change
  // into it. Errors are ignored because all checks are done by now.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  // A setup such as chmod 000 pics or chmod 555 closed leaves folders that an ordinary user cannot
  // empty. Giving the rights back down the tree makes it possible to delete it; the closing true
  // and the unused result keep this step out of the verdict.
  Shell(dir, "chmod -R u+rwx . 2>/dev/null; true");
}

// What a show played to its end prints, compared exactly, blank first line included. Rows whose
// command prints more append it, as TraceInTheDumpFolder does with its listing. It has to stand
// above kRows, which copies it: globals of one file are initialised in the order they are written.
const std::string kCredit = "\n  Grebenfloh 1996 - danke schoen!\n";
const std::string kNoError = "";
// A 2 x 2 image to convert.
const std::string kPpm = "printf 'P6\\n2 2\\n255\\n' > in.ppm && head -c 12 pics/nutz.los >> in.ppm";
// One line naming the program.
std::string Line(const std::string& program, const std::string& pattern) {
  // The program name and the pattern are joined unescaped: Line("lostool", "p: .*") gives the
  // pattern "lostool: p: .*" followed by a line end. The pattern part is thus free to use regex
  // syntax and must escape what it means literally.
  return program + ": " + pattern + "\n";
}

// Commands pass through several readers, each taking its share of the escapes. In
// RunFileWithEscapes the C++ text "%%1B" becomes %1B in the file through the shell's printf,
// quadshow decodes it to an escape byte, and the error line shows it as \x1B. Rows that expect a
// refusal at the start often end with ls and expect just "pics", which shows that no output was
// made before the refusal.
const Row kRows[] = {
    // Each picture missing in turn: the run-time error line, and nothing of the show after it
    // (for schutz.los the display never comes on).
    {"SchutzMissing", "rm pics/schutz.los", "$RUN --trace t.jsonl", 2, "Runtime error 002 at 0002:0F1A.\n",
     Line("quadshow", "schutz.los is missing in pics; the bundled pictures are in .*"), Stdout::kCaptured, "\"step\":5"},
    {"WirkungsMissing", "rm pics/wirkungs.los", "$RUN --trace t.jsonl", 2,
     "Runtime error 002 at 0002:0C5E.\n", Line("quadshow", "wirkungs.los is missing in pics; the bundled pictures are in .*"), Stdout::kCaptured, "\"step\":10"},
    {"SinnMissing", "rm pics/sinn.los", "$RUN --trace t.jsonl", 2, "Runtime error 002 at 0002:0F1A.\n",
     Line("quadshow", "sinn.los is missing in pics; the bundled pictures are in .*"), Stdout::kCaptured, "\"step\":11"},
    {"NutzMissing", "rm pics/nutz.los", "$RUN --trace t.jsonl", 2, "Runtime error 002 at 0002:0C5E.\n",
     Line("quadshow", "nutz.los is missing in pics; the bundled pictures are in .*"), Stdout::kCaptured, "\"step\":12"},
    // What DOS would give for a name it cannot open as a file, and the line saying why.
    {"FolderAsPicture", "rm pics/schutz.los && mkdir pics/schutz.los", "$RUN", 5,
     "Runtime error 005 at 0002:0F1A.\n", Line("quadshow", "schutz.los cannot be read in pics \\(a folder, not a file\\)")},
    {"PipeAsPicture", "rm pics/wirkungs.los && mkfifo pics/wirkungs.los", "$RUN", 5,
     "Runtime error 005 at 0002:0C5E.\n",
     Line("quadshow", "wirkungs.los cannot be read in pics \\(not a regular file: a device, a pipe or a socket\\)")},
    {"DevZeroAsPicture", "rm pics/sinn.los && ln -s /dev/zero pics/sinn.los", "$RUN", 5,
     "Runtime error 005 at 0002:0F1A.\n", Line("quadshow", "sinn.los cannot be read in pics \\(not a regular file: .*\\)")},
    {"LinkLoopAsPicture", "rm pics/nutz.los && ln -s nutz.los pics/nutz.los", "$RUN", 3,
     "Runtime error 003 at 0002:0C5E.\n", Line("quadshow", "nutz.los cannot be opened in pics \\(path not found\\); the bundled .*")},
    {"UnreadablePicture", "chmod 000 pics/nutz.los", "$AS_USER $RUN", 5, "Runtime error 005 at 0002:0C5E.\n",
     Line("quadshow", "nutz.los cannot be read in pics \\(Permission denied\\)")},
    {"UnreadableFolder", "chmod 000 pics", "$AS_USER $RUN", 5, "Runtime error 005 at 0002:0F1A.\n",
     Line("quadshow", "schutz.los cannot be read in pics \\(Permission denied\\)")},
    {"FolderIsAFile", "printf x > f", "$Q --machine fast --dir f", 3, "Runtime error 003 at 0002:0F1A.\n",
     Line("quadshow", "schutz.los is missing: f is a file, not a folder; the bundled pictures are in .*")},
    // A current folder that cannot be listed holds no pictures that could be found.
    {"UnreadableCurrentFolder", "mkdir c && chmod 311 c",
     "cd c && $AS_USER $Q --frontend headless --machine fast --time 12:00:00.00", 0, kCredit,
     Line("quadshow", "the current directory cannot be read \\(Permission denied\\): playing the bundled pictures in .*")},
    {"PcxShorterThanItsPalette", "head -c 700 pics/nutz.los > n && mv n pics/nutz.los", "$RUN", 100,
     "Runtime error 100 at 0002:0DE6.\n", kNoError},
    {"MalformedWidth", "printf '3x0\\r\\n199\\r\\nR\\r\\n' > pics/schutz.los", "$RUN", 106,
     "Runtime error 106 at 0002:0F3C.\n", kNoError},
    {"MalformedHeight", "printf '319\\r\\n1x99\\r\\nR\\r\\n' > pics/sinn.los", "$RUN", 106,
     "Runtime error 106 at 0002:0F66.\n", kNoError},
    // Cut or damaged pictures are drawn as far as they go; the show goes on.
    {"TruncatedPcx", "head -c 30000 pics/wirkungs.los > w && mv w pics/wirkungs.los", "$RUN", 0, kCredit,
     kNoError},
    {"TruncatedTextHeader", "head -c 30000 pics/schutz.los > s && mv s pics/schutz.los", "$RUN", 0, kCredit,
     kNoError},
    {"CorruptedPictures",
     "for f in schutz wirkungs; do dd if=pics/nutz.los of=pics/$f.los bs=1 skip=900 seek=200 count=4000 "
     "conv=notrunc status=none; done",
     "$RUN", 0, kCredit, kNoError},
    {"SparseTwoGigabytePicture", "rm pics/nutz.los && truncate -s 2G pics/nutz.los", "$RUN", 0, kCredit,
     kNoError},
    // Picture names that differ only in case: the name as the show gives it, else the
    // smallest in byte order (here the whole picture, not the one cut short).
    {"NamesDifferingInCase", "cp pics/nutz.los pics/NUTZ.LOS && printf x > pics/Nutz.los", "$RUN", 0, kCredit,
     kNoError},
    {"NamesDifferingOnlyInCase", "mv pics/nutz.los pics/NUTZ.LOS && head -c 700 pics/NUTZ.LOS > pics/Nutz.los",
     "$RUN", 0, kCredit, kNoError},

    // Bad options and key scripts: 64 and one line naming them, before anything is made.
    {"UnknownOption", "", "$RUN --colour", 64, "", Line("quadshow", ".*--colour.*")},
    {"BadKeyScript", "", "$RUN --keys '1:Nope' --dump d --trace t; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--keys: item 1 '1:Nope': unknown key 'Nope'")},
    {"KeyScriptWithInvalidBytes", "", "$RUN --keys \"$(printf '1:\\300\\241\\r')\"", 64, "",
     Line("quadshow", "--keys: item 1 '1:\\\\xC0\\\\xA1': unknown key '\\\\xC0\\\\xA1'")},
    {"KeyScriptWithLineEnds", "", "$RUN --keys \"$(printf '@14+1:x\\r\\n@14+1:Esc\\r\\n')\"", 0, kCredit,
     kNoError},
    {"UntilNotANumber", "", "$RUN --until nan", 64, "",
     Line("quadshow", "--until: 'nan' is not a number of seconds from 0 to [0-9]+")},
    {"UntilWithABlank", "", "$RUN --until '5 '", 64, "",
     Line("quadshow", "--until: '5 ' is not a number of seconds .*")},
    {"SeedTooLarge", "", "$RUN --seed 18446744073709551616", 64, "",
     Line("quadshow", "--seed: '18446744073709551616' is not a whole number from 0 to 18446744073709551615")},
    {"TimeWithBlanks", "", "$Q --time ' 1: 2: 3. 4'", 64, "", Line("quadshow", "--time: .*")},
    {"TimeWithSigns", "", "$Q --time +1:+2:+3", 64, "", Line("quadshow", "--time: .*")},
    {"EmptyTime", "", "$Q --time ''", 64, "", Line("quadshow", "--time: .*")},
    {"TimeWithOneDigitFields", "", "$Q --time 1:2:3", 64, "", Line("quadshow", "--time: '1:2:3' is not a time of day .*")},
    {"TimeWithOneDigitSeconds", "", "$Q --time 12:27:2", 64, "", Line("quadshow", "--time: '12:27:2' is not .*")},
    {"EmptyTraceName", "", "$RUN --trace ''", 64, "", Line("quadshow", "--trace: an empty name .*")},
    {"EmptyDumpName", "", "$RUN --dump ''", 64, "", Line("quadshow", "--dump: an empty name .*")},
    {"EmptySaveKeysName", "", "$RUN --save-keys ''", 64, "", Line("quadshow", "--save-keys: an empty name .*")},
    {"EmptyReplayName", "", "$RUN --replay ''", 64, "", Line("quadshow", "--replay: an empty name .*")},
    {"EmptyRecordName", "", "$RUN --record ''", 64, "", Line("quadshow", "--record: an empty name .*")},
    {"EmptyAudioName", "", "$RUN --audio ''", 64, "", Line("quadshow", "--audio: an empty name .*")},
    {"EmptyStartAt", "", "$RUN --start-at ''", 64, "", Line("quadshow", "--start-at: '': malformed time .*")},
    {"EmptyPictureName", "", "$RUN --pictures ''", 64, "", Line("quadshow", "--pictures: an empty name .*")},
    {"RecordTwice", "", "$RUN --record a.gif --record b.gif; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--record given twice: give it once")},

    // Two outputs on one place, however spelled: refused at start, nothing made.
    {"RecordingAndTraceOnOneFile", "", "$RUN --record s.gif --trace s.gif; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--trace s.gif and --record s.gif are one place: give each output its own")},
    {"AudioAndTraceOnOneFile", "", "$RUN --audio x.wav --trace x.wav; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--trace x.wav and --audio x.wav are one place: .*")},
    {"RecordingAndRunFileOnOneFile", "", "$RUN --record a.gif --save-keys a.gif; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--save-keys a.gif and --record a.gif are one place: .*")},
    {"RunFileAndTraceOnOneFile", "", "$RUN --save-keys k --trace k; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--trace k and --save-keys k are one place: .*")},
    {"DumpAndFramesOnOneFolder", "", "$RUN --dump d --record d; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--dump d and --record d are one place: .*")},
    {"OneFileSpelledTwoWays", "mkdir o && ln -s o l", "$RUN --trace o/../o/./t --audio \"$PWD/l/t\"; s=$?; ls o; exit $s",
     64, "", Line("quadshow", "--trace o/../o/./t and --audio .*/l/t are one place: .*")},
    {"OneFileThroughAHardLink", "printf old > a.wav && ln a.wav b.wav",
     "$RUN --trace a.wav --audio b.wav; s=$?; cat a.wav; exit $s", 64, "old",
     Line("quadshow", "--trace a.wav and --audio b.wav are one place: .*")},
    {"TraceInTheFramesFolder", "", "$RUN --record frames/ --trace frames/t.jsonl; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--trace frames/t.jsonl lies in the folder of --record frames/, which the recording replaces whole: .*")},
    {"TraceOnADumpFile", "", "$RUN --dump d --trace d/loop.png; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--trace d/loop.png is a file that --dump d writes: .*")},
    // Beside the dumps, or on a device, outputs go well together.
    {"TraceInTheDumpFolder", "", "$RUN --dump d --trace d/t.jsonl && ls d", 0, kCredit +
     "cleared.png\nclosing.png\nloop.png\nopening.png\npictures.png\nt.jsonl\n", kNoError},
    {"OutputsOnDevNull", "", "$RUN --trace /dev/null --audio /dev/null --save-keys /dev/null", 0, kCredit, kNoError},

    // Targets that cannot be written: 64 at start, and nothing made.
    {"TraceInAMissingFolder", "", "$RUN --trace no/t.jsonl --dump d/e; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--trace: no/t.jsonl: No such file or directory")},
    {"DumpThroughALinkLoop", "ln -s loop loop", "$RUN --dump loop/d", 64, "",
     Line("quadshow", "--dump: loop/d: Too many levels of symbolic links")},
    {"DumpWithAVeryLongName", "", "$RUN --dump $(printf 'x%.0s' $(seq 5000))", 64, "",
     Line("quadshow", "--dump: x+: File name too long")},
    {"DumpInAClosedFolder", "mkdir closed && chmod 555 closed", "$AS_USER $RUN --dump closed", 64, "",
     Line("quadshow", "--dump: closed: cannot write in it: Permission denied")},
    {"DumpOnADevice", "", "$RUN --dump /dev/full", 64, "", Line("quadshow", "--dump: /dev/full: not a folder")},
    // A dump folder made for a run refused after all goes again.
    {"DumpFolderOfARefusedRecording", "", "$RUN --dump d1/d2 --record no/x.gif; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--record: no/x.gif: No such file or directory")},
    {"DumpFolderOfARefusedSound", "", "$RUN --dump d1 --audio no/x.wav; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--audio: no/x.wav: No such file or directory")},
    {"DumpFolderOfMissingImages", "", "$RUN --dump d1/ --pictures missing.png; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--pictures: missing.png: .*")},
    {"DumpFolderOfATooLargeVideo", "", "$RUN --dump d1 --record x.mp4 --record-scale 5; s=$?; ls; exit $s", 64,
     "pics\n", Line("quadshow", "--record: .*")},
    {"DumpFolderThatWasThere", "mkdir d1", "$RUN --dump d1 --audio no/x.wav; s=$?; ls; exit $s", 64, "d1\npics\n",
     Line("quadshow", "--audio: no/x.wav: No such file or directory")},
    {"RecordingsInAMissingFolder", "", "$RUN --record no/show.gif --audio no/show.wav; s=$?; ls; exit $s", 64,
     "pics\n", Line("quadshow", "--record: no/show.gif: No such file or directory")},
    {"RecordingInAClosedFolder", "mkdir closed && chmod 555 closed", "$AS_USER $RUN --record closed/show.gif", 64, "",
     Line("quadshow", "--record: closed/show.gif: Permission denied")},
    {"AudioInAClosedFolder", "mkdir closed && chmod 555 closed", "$AS_USER $RUN --audio closed/show.wav", 64, "",
     Line("quadshow", "--audio: closed/show.wav: Permission denied")},
    {"AudioNotNamedWav", "", "$RUN --audio a.mp3; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--audio: 'a.mp3' is not a .wav name \\(the sound is written as WAV\\)")},
    // The run file is written at the end, but where it cannot go is known at the start.
    {"SaveKeysInAMissingFolder", "", "$RUN --save-keys no/x.keys --trace t.jsonl; s=$?; ls; exit $s", 64, "pics\n",
     Line("quadshow", "--save-keys: no/x.keys: No such file or directory")},
    {"SaveKeysOntoAFolder", "", "$RUN --save-keys pics", 64, "", Line("quadshow", "--save-keys: pics: is a folder")},
    {"SaveKeysInAClosedFolder", "mkdir closed && chmod 555 closed", "$AS_USER $RUN --save-keys closed/x.keys", 64,
     "", Line("quadshow", "--save-keys: closed/x.keys: Permission denied")},

    // Names from outside reach the terminal in their printable form: a shared run file, an
    // image's name or a path cannot retitle or clear it.
    {"RunFileWithEscapes", "printf 'time 12:00:00.00\\ndir /x/%%1B]0;PWNED%%07%%1B[2J\\n' > r.keys",
     "$Q --machine fast --replay r.keys", 3, "Runtime error 003 at 0002:0F1A.\n",
     Line("quadshow", "schutz.los is missing: the folder /x/\\\\x1B\\]0;PWNED\\\\x07\\\\x1B\\[2J does not exist; .*")},
    {"FolderWithEscapes", "mkdir \"$(printf 'e\\033[2J')\"", "$Q --machine fast --dir \"$(printf 'e\\033[2J')\"", 2,
     "Runtime error 002 at 0002:0F1A.\n", Line("quadshow", "schutz.los is missing in e\\\\x1B\\[2J; .*")},
    {"ImageNameWithEscapes", "", "$RUN --pictures \"$(printf 'a\\033]0;PWNED\\007.png')\"", 64, "",
     Line("quadshow", "--pictures: a\\\\x1B\\]0;PWNED\\\\x07.png: No such file or directory")},
    {"TracePathWithEscapes", "", "$RUN --trace \"$(printf 'no\\033[2J/t')\"", 64, "",
     Line("quadshow", "--trace: no\\\\x1B\\[2J/t: No such file or directory")},
    {"LostoolNameWithEscapes", "", "$L info \"$(printf 'x\\033[2J\\302\\233')\"", 1, "",
     Line("lostool", "x\\\\x1B\\[2J\\\\xC2\\\\x9B: No such file or directory")},

    // Run files read as strictly as a link, and only from a regular file (a pipe without a
    // writer would hold the open for ever).
    {"ReplayOfAnEmptyFile", ": > e.keys", "$RUN --replay e.keys", 64, "",
     Line("quadshow", "--replay: e.keys: no settings in it: not a run file of --save-keys")},
    {"ReplayWithASettingTwice", "printf 'time 12:00:00.00\\nseed 1\\nseed 2\\n' > r.keys", "$RUN --replay r.keys", 64,
     "", Line("quadshow", "--replay: r.keys: line 3: 'seed' given twice")},
    {"ReplayOfBinaryBytes", "head -c 60 pics/nutz.los > b.keys", "$RUN --replay b.keys", 64, "",
     Line("quadshow", "--replay: b.keys: line 2: '\\\\x05\\\\x01\\\\x08[\\\\x0-9A-F?HC]*' without a value")},
    {"ReplayOfAPipeWithoutAWriter", "mkfifo p", "$RUN --replay p", 64, "",
     Line("quadshow", "--replay: p: not a regular file \\(a device, a pipe or a socket\\)")},
    {"ReplayWithANul", "printf 'time 12:00:00.00\\ndir pics%%00/x\\n' > r.keys", "$RUN --replay r.keys", 64, "",
     Line("quadshow", "--replay: r.keys: line 2: dir: a NUL byte \\(%00\\) in its value")},
    {"ReplayOfAFolder", "", "$RUN --replay pics", 64, "", Line("quadshow", "--replay: pics: is a folder, not a file")},
    {"LostoolNotExecutable", "cp $Q q && printf x > lostool && chmod 644 lostool", "./q --pictures in.ppm", 64, "",
     Line("quadshow", "--pictures: lostool, which makes the pictures, cannot be run: .*/lostool is not an executable program")},
    {"WindowModuleIsAPipe", "cp $Q q && mkfifo quadshow-window.so", "./q --frontend window --dir pics", 64, "",
     Line("quadshow", "--frontend window: .*/quadshow-window.so cannot be loaded: not a regular file")},

    // Standard output closed, full or a pipe nobody reads: the show's console write fails.
    {"StdoutClosed", "", "$RUN", 101, "", kNoError, Stdout::kClosed},
    {"StdoutFull", "", "$RUN", 101, "", kNoError, Stdout::kFull},
    {"StdoutPipeClosed", "", "$RUN --trace t.jsonl", 101, "", kNoError, Stdout::kBrokenPipe, "never"},
    {"BreakWithStdoutFull", "", "$RUN --keys @14+1:Ctrl+Break", 255, "", kNoError, Stdout::kFull},
    {"HelpToAFullStdout", "", "$Q --help", 101, "", Line("quadshow", "standard output: No space left on device"),
     Stdout::kFull},
    {"VersionToAClosedStdout", "", "$Q --version", 101, "", Line("quadshow", "standard output: Bad file descriptor"),
     Stdout::kClosed},
    // A closed pipe is a failed write with its status, as documented, never SIGPIPE.
    {"HelpToAClosedPipe", "", "$Q --help", 101, "", Line("quadshow", "standard output: Broken pipe"),
     Stdout::kBrokenPipe},
    {"VersionToAClosedPipe", "", "$Q --version", 101, "", Line("quadshow", "standard output: Broken pipe"),
     Stdout::kBrokenPipe},
    {"LostoolHelpToAClosedPipe", "", "$L --help", 1, "", Line("lostool", "standard output: Broken pipe"),
     Stdout::kBrokenPipe},
    {"LostoolInfoToAClosedPipe", "", "$L info pics/nutz.los", 1, "", Line("lostool", "standard output: Broken pipe"),
     Stdout::kBrokenPipe},
    {"TraceOnAFullDevice", "", "$RUN --trace /dev/full", 101, kCredit,
     Line("quadshow", "--trace: /dev/full: No space left on device .*")},

    // Runs that could never end.
    {"NoKeysAtAll", "", "$RUN --keys ''", 255, "",
     Line("quadshow", "no scripted key for 10 virtual minutes, so the run ends \\(--until SECONDS runs it longer\\)")},
    // A key due far ahead comes, however long after the one before it.
    {"KeyLongAfterTheLast", "", "$RUN --keys '@14+1:B @14+700:x'", 0, kCredit, kNoError},
    {"HangUpEndsTheRun", "", "$RUN --keys '' --until 86400 --trace t.jsonl & sleep 0.3; kill -HUP $!; wait $!", 255,
     "", kNoError, Stdout::kCaptured, "never"},

    // A full disk: the old files stay whole, and the failure is reported.
    {"DumpsOnAFullDisk", "mkdir small",
     "unshare -m sh -c 'mount -t tmpfs -o size=96k tmpfs small && $RUN --dump small; s=$?; ls -a small; exit $s'",
     101, kCredit + ".\n..\ncleared.png\npictures.png\n",
     Line("quadshow", "--dump: small/opening.png: No space left on device"), Stdout::kCaptured, "", true},
    {"EncodeOntoAFullDisk", "mkdir small && printf 'P6\\n2 2\\n255\\n' > in.ppm && head -c 12 pics/nutz.los >> in.ppm",
     "unshare -m sh -c 'mount -t tmpfs -o size=32k tmpfs small && printf old > small/out.los && "
     "$L encode in.ppm -o small/out.los --format text; s=$?; cat small/out.los; ls -a small; exit $s'",
     1, "old.\n..\nout.los\n", Line("lostool", "small/out.los: No space left on device"), Stdout::kCaptured, "",
     true},

    // lostool and vgascript: inputs read once, with a bound and a type check.
    {"InfoOfDevZero", "", "$L info /dev/zero", 1, "",
     Line("lostool", "/dev/zero: not a regular file \\(a device, a pipe or a socket\\)")},
    {"InfoOfAPipe", "mkfifo p", "$L info p", 1, "", Line("lostool", "p: not a regular file .*")},
    {"InfoOfAFolder", "", "$L info pics", 1, "", Line("lostool", "pics: is a folder, not a file")},
    {"InfoOfASparseFile", "truncate -s 2G big", "$L info big", 1, "",
     Line("lostool", "big: 2147483648 bytes, larger than the limit of 64 MiB")},
    {"RenderOfASparseFile", "truncate -s 2G big", "$L render big -o out.png", 1, "",
     Line("lostool", "big: 2147483648 bytes, larger than the limit of 64 MiB")},
    {"RenderOfAPipe", "mkfifo p", "$L render p -o out.png", 5, "", "Runtime error 005 at 0002:0F1A.\n"},
    {"RenderAfterAnErrorToAFullDevice", "mkfifo p", "$L render p -o /dev/full", 5, "",
     "Runtime error 005 at 0002:0F1A.\nlostool: /dev/full: No space left on device\n"},
    {"EncodeFromDevZero", "", "$L encode /dev/zero -o out.los --format pcx", 1, "",
     Line("lostool", "/dev/zero: not a regular file .*")},
    {"PaletteFromDevZero", kPpm, "$L encode in.ppm -o out.los --format pcx --palette-from /dev/zero", 5,
     "", "Runtime error 005 at 0002:0F1A.\n"},
    {"EncodeACutGif", "printf 'GIF89a\\001\\000\\001\\000\\200\\000\\000\\000\\000\\000\\377\\377' > cut.gif",
     "$L encode cut.gif -o out.los --format pcx", 1, "", Line("lostool", "cut.gif: .*")},
    {"EncodeAHugeGifFrame",
     "printf 'GIF89a\\001\\000\\001\\000\\200\\000\\000\\000\\000\\000\\377\\377\\377"
     ",\\000\\000\\000\\000\\377\\377\\377\\377\\000\\002' > huge.gif",
     "$L encode huge.gif -o out.los --format pcx", 1, "", Line("lostool", "huge.gif: .*")},
    // Images lostool cannot take say why in terms of their size; a CMYK JPEG is converted.
    {"EncodeABmpTooWide",
     "printf 'BM\\106\\0\\0\\0\\0\\0\\0\\0\\066\\0\\0\\0\\050\\0\\0\\0\\377\\377\\377\\177\\001\\0\\0\\0"
     "\\001\\0\\030\\0' > big.bmp && head -c 40 /dev/zero >> big.bmp",
     "$L encode big.bmp -o out.los --format pcx", 1, "",
     Line("lostool", "big.bmp: 2147483647 x 1 pixels: lostool reads images of at most 16384 pixels a side")},
    {"EncodeAPpmTooLarge", "printf 'P6\\n99999999 99999999\\n255\\n' > big.ppm",
     "$L encode big.ppm -o out.los --format pcx", 1, "",
     Line("lostool", "big.ppm: 99999999 x 99999999 pixels: lostool reads images of at most 16384 pixels a side")},
    {"EncodeACmykJpeg", "convert -size 16x16 xc:red -colorspace CMYK c.jpg",
     "$L encode c.jpg -o out.los --format pcx && test -s out.los", 0, "", kNoError},
    {"EncodeToAFullDevice", kPpm, "$L encode in.ppm -o /dev/full --format pcx", 1, "",
     Line("lostool", "/dev/full: No space left on device")},
    {"CheckWithAPictureOnDevZero", "rm pics/sinn.los && ln -s /dev/zero pics/sinn.los", "$L check pics", 1, "*",
     kNoError},
    {"CheckWithASparsePicture", "rm pics/nutz.los && truncate -s 2G pics/nutz.los", "$L check pics", 1, "*",
     kNoError},
    {"InfoToAFullStdout", "", "$L info pics/nutz.los", 1, "",
     Line("lostool", "standard output: No space left on device"), Stdout::kFull},
    {"UnknownLostoolCommand", "", "$L frob x", 64, "",
     Line("lostool", "'frob' is not a command \\(render, info, encode, check or make-set\\)")},
    {"ScriptFromDevZero", "", "$V /dev/zero -o out.png", 66, "", Line("vgascript", "/dev/zero: not a regular file .*")},
    {"ScriptIsAFolder", "", "$V pics -o out.png", 66, "", Line("vgascript", "pics: is a folder, not a file")},
    {"ScriptWithANulByte", "printf 'ou\\000t 3C4 02\\n' > s.vga", "$V s.vga -o out.png", 64, "",
     Line("vgascript", "s.vga:1: unknown operation 'ou\\\\x00t'")},
    // The frame is written though the port trace's reader has gone.
    {"PortTraceToAClosedPipe", "for i in $(seq 3000); do echo 'out 3C4 02'; done > s.vga",
     "$V s.vga --trace-ports -o out.png; s=$?; test -s out.png || s=99; exit $s", 73, "",
     Line("vgascript", "standard output: Broken pipe"), Stdout::kBrokenPipe},
    {"PortTraceToAFullStdout", "echo 'out 3C4 02' > s.vga", "$V s.vga --trace-ports -o out.png", 73, "",
     Line("vgascript", "standard output: No space left on device"), Stdout::kFull},
};

INSTANTIATE_TEST_SUITE_P(Rows, HostileInputTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
