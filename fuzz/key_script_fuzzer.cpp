// The key-script parser on arbitrary text: it either reads the script or says in one line
// what is wrong with it, and what it reads holds together.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/run/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const host::KeyScriptResult r = host::ParseKeyScript(text);
  if (!r.error.empty()) {
    if (!r.script.keys.empty() && r.error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  for (const host::ScriptKey& k : r.script.keys) {
    if (k.step < 0 || k.step > 19) std::abort();
    if (k.offset_ns > host::kLongestVirtualSeconds * 1000000000ull) std::abort();
    if (k.is_break && k.stroke.code != 0) std::abort();
  }
  return 0;
}
