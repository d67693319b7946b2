// The terminal's input decoder on arbitrary bytes, split at arbitrary points into reads
// with pauses between them: it never crashes, each key it gives reaches the show as a
// character or as 0 and a scan code (or as Ctrl+Break), a pause past the Esc wait leaves
// nothing waiting, and without such pauses (from the last bytes on) the keys do not depend
// on where the reads split.
//
// The input is a list of reads, each a header byte and its bytes: the header's low six bits
// are the read's length (0 to 63), its top two the pause before it (none, 1 ms, just under
// the Esc wait, past it).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/text/cp437.h"
#include "host/realtime/key_map.h"
#include "host/terminal/input_decoder.h"

namespace {

using host::KeyAction;
using host::terminal::InputDecoder;

constexpr uint64_t kPausesNs[4] = {0, 1'000'000, InputDecoder::kEscapeWaitNs - 1'000'000,
                                   InputDecoder::kEscapeWaitNs + 40'000'000};

// The BIOS scan codes of the keys that come as 0 and a scan code: F1 to F10 and the cursor block.
bool ExtendedScan(uint8_t scan) {
  return (scan >= 0x3B && scan <= 0x44) || scan == 0x47 || scan == 0x48 || scan == 0x49 || scan == 0x4B ||
         scan == 0x4D || scan == 0x4F || scan == 0x50 || scan == 0x51 || scan == 0x52 || scan == 0x53;
}

void Check(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    if (key.empty()) std::abort();
    char32_t c = 0;
    const bool character = host::DecodeUtf8(key, &c) == key.size();
    const std::vector<KeyAction> actions = host::terminal::MapTerminalKey(key);
    // A character outside code page 437 reaches the show as nothing; a named key always does.
    if (actions.size() > 1 || (!character && actions.size() != 1)) std::abort();
    for (const KeyAction& a : actions) {
      if (a.kind == KeyAction::Kind::kBreak) {
        if (key != "Ctrl+Break") std::abort();
      } else if (a.kind != KeyAction::Kind::kStroke) {
        std::abort();
      } else if (a.stroke.code == 0 && !ExtendedScan(a.stroke.scan)) {
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputDecoder split;
  std::vector<std::string> keys, all_keys;
  std::string all_bytes;
  uint64_t now = 1'000'000'000, last_bytes = now;
  bool long_pause = false;
  for (size_t i = 0; i < size;) {
    const uint8_t header = data[i++];
    const size_t length = std::min<size_t>(header & 0x3F, size - i);
    const int pause = header >> 6;
    now += kPausesNs[pause];
    long_pause = long_pause || now - last_bytes >= InputDecoder::kEscapeWaitNs;
    if (length > 0) last_bytes = now;
    // As the terminal front end does at each frame: the reads, then the wait looked at.
    keys.clear();
    split.Poll(now, &keys);
    split.Feed(std::string_view(reinterpret_cast<const char*>(data + i), length), now, &keys);
    split.Poll(now, &keys);
    Check(keys);
    all_keys.insert(all_keys.end(), keys.begin(), keys.end());
    all_bytes.append(reinterpret_cast<const char*>(data + i), length);
    i += length;
  }
  keys.clear();
  now += InputDecoder::kEscapeWaitNs;
  split.Poll(now, &keys);
  Check(keys);
  if (split.Pending()) std::abort();
  all_keys.insert(all_keys.end(), keys.begin(), keys.end());

  if (!long_pause) {
    InputDecoder whole;
    std::vector<std::string> whole_keys;
    whole.Feed(all_bytes, now, &whole_keys);
    whole.Poll(now + InputDecoder::kEscapeWaitNs, &whole_keys);
    if (whole_keys != all_keys) std::abort();
  }
  return 0;
}
