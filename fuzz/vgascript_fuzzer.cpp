// vgascript's parser on arbitrary text, and what it accepts replayed on a fresh PC: a
// script is either read whole or refused at one line with a one-line reason and nothing
// read; an accepted script runs to its frame.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/vgascript/script.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "vgascript fuzz: %s\n", what);
  std::abort();
}

// Accesses an operation makes, roughly, so that only scripts of bounded work are run.
uint64_t Work(const vgascript::Operation& op) {
  using Kind = vgascript::Operation::Kind;
  switch (op.kind) {
    case Kind::kFill: return op.args[1];
    case Kind::kCopy: return 2ull * op.args[2];
    case Kind::kFrames: return 100ull * op.args[0];
    case Kind::kDac: return 3ull * op.args[1];
    default: return 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vgascript::ParsedScript parsed = vgascript::ParseScript(text);
  if (parsed.error) {
    const long lines = std::count(text.begin(), text.end(), '\n') + 1;
    if (!parsed.operations.empty()) Fail("a refused script kept operations");
    if (parsed.error->line < 1 || parsed.error->line > lines) Fail("the refused line is not in the script");
    if (parsed.error->reason.empty() || parsed.error->reason.find('\n') != std::string::npos) {
      Fail("the reason is not one line");
    }
    return 0;
  }
  uint64_t work = 0;
  for (const vgascript::Operation& op : parsed.operations) work += Work(op);
  if (work > 2000000) return 0;
  const host::IndexedImage frame =
      vgascript::RunScript(platform::pc, parsed.operations, {.profile = platform::FindProfile("fast")});
  if (frame.width != 320 || frame.height != 200) Fail("the frame is not 320 x 200");
  return 0;
}
