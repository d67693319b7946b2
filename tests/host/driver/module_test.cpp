/*
 * Checks how a loadable module is found and opened, and the error text for each way this can fail:
 * no such file in the searched folders, a file that is no shared object, and a module without the
 * wanted symbol.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/driver/module.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// The program's folder is where this test program lives, not the current directory.
TEST(Module, ProgramFolderIsTheRunningProgramsFolder) {
  std::string error;
  const std::string folder = host::ProgramFolder(&error);
  EXPECT_EQ(error, "");
  // canonical resolves links and dots on both sides, so two spellings of one folder compare equal.
  EXPECT_EQ(fs::canonical(folder), fs::canonical(fs::path(QUADSHOW_BINARY_DIR) / "tests"));
}

// Every failure names the path it tried and why it failed, in one line.
TEST(Module, FailuresNameThePathAndTheReason) {
  const std::string dir = testing_support::MakeTempDir("module");
  const std::string garbage = dir + "/garbage.so";
  // The unnamed stream closes at the end of this statement, so the text is in the file before it
  // is loaded.
  std::ofstream(garbage) << "not a shared object\n";
  std::string error;
  const std::string folder = host::ProgramFolder(&error);

  EXPECT_EQ(host::LoadModuleSymbol("quadshow-none.so", "entry", &error, "window module"), nullptr);
  EXPECT_EQ(error, "the window module quadshow-none.so is not installed (looked for " + folder +
                       "/quadshow-none.so, " + folder + "/../lib/quadshow/quadshow-none.so)");

  EXPECT_EQ(host::LoadModuleSymbolAt(garbage, "entry", &error), nullptr);
  // The rest of the message is the system loader's own wording, so only its start is compared.
  EXPECT_TRUE(error.starts_with(garbage + " cannot be loaded: ")) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;

  const std::string module = std::string(QUADSHOW_BINARY_DIR) + "/quadshow-terminal.so";
  EXPECT_EQ(host::LoadModuleSymbolAt(module, "no_such_entry", &error), nullptr);
  EXPECT_EQ(error, module + " is not a module of this quadshow (no no_such_entry)");
}

}  // namespace
