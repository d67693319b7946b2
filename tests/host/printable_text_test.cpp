// The printable form of a name from outside, in which every line to the terminal goes: text
// stays as it is, and what a terminal would take as a command, or could misread, becomes
// \xNN, a byte each.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/run/message.h"
#include "host/text/cp437.h"

namespace {

TEST(PrintableText, EscapesControlsAndBrokenUtf8AndNothingElse) {
  struct Case {
    const char* name;
    std::string text;
    std::string printable;
  };
  const Case cases[] = {
      {"plain", "pics/schutz.los", "pics/schutz.los"},
      {"letters beyond ASCII", "B\xC3\xA4rbel \xE2\x82\xAC \xF0\x9F\x8E\xA8", "B\xC3\xA4rbel \xE2\x82\xAC \xF0\x9F\x8E\xA8"},
      {"a title set and the screen cleared", "/x/\x1B]0;PWNED\x07\x1B[2J", "/x/\\x1B]0;PWNED\\x07\\x1B[2J"},
      {"line ends, tab, delete", "a\r\nb\tc\x7F", "a\\x0D\\x0Ab\\x09c\\x7F"},
      {"a NUL", std::string("a\0b", 3), "a\\x00b"},
      // Terminals that take 8-bit controls read U+009B as an escape and a "[".
      {"controls of U+0080 to U+009F", "\xC2\x9B" "2J \xC2\x85", "\\xC2\\x9B2J \\xC2\\x85"},
      {"a lone byte of Latin-1", "caf\xE9", "caf\\xE9"},
      {"a cut-off character", "\xE2\x82", "\\xE2\\x82"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"already printable", "\\x1B stays", "\\x1B stays"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::PrintableText(c.text), c.printable) << c.name;
    EXPECT_EQ(host::PrintableText(c.printable), c.printable) << c.name << ": escaped twice";
  }
}

TEST(PrintableText, AMessageKeepsItsLinesAndLosesItsControls) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  host::WriteMessage(stream, "quadshow: a\x1B[2J\nnote: b\x07");
  host::WriteMessage(stream, "last\n");
  std::rewind(stream);
  char buffer[128] = {};
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
  std::fclose(stream);
  EXPECT_EQ(std::string(buffer, n), "quadshow: a\\x1B[2J\nnote: b\\x07\nlast\n");
}

}  // namespace
