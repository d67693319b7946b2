/*
 * Turns script text into checked operations and replays them on an emulated PC, ending with a
 * captured frame. One grammar table drives the parser: it gives each keyword its kind, the number
 * and order of its operands and their limits. ParseScript cuts the text into lines and stops at
 * the first bad one. RunScript resets the machine, hands the operations to Perform in order,
 * passes on logged port writes after each, and then has CaptureNextFrame take the picture. Perform
 * trusts the ranges that parsing has checked, so operations built by hand must keep to them too.
 */
#include "tools/vgascript/script.h"

#include <cstdio>

namespace vgascript {
namespace {

using platform::Machine;
using namespace platform::vga;

// The largest block a fill or copy takes: once round the whole window.
constexpr uint32_t kMaxBlock = 0x10000;
// int 10h, AX = 1012h: set a block of DAC registers from the table at ES:DX.
constexpr uint32_t kSetDacBlock = 0x1012;

struct Field {
  const char* name;
  uint32_t max;
};

// The order of `fields` is the order of the operands on the line and of Operation::args, which
// Perform reads by index. The args array holds four values, so no entry may list more than four
// fields.
struct Syntax {
  std::string_view keyword;
  Operation::Kind kind;
  std::vector<Field> fields;
};

const std::vector<Syntax>& Grammar() {
  static const std::vector<Syntax> grammar = {
      {"out", Operation::Kind::kOut, {{"PORT", 0xFFFF}, {"VALUE", 0xFF}}},
      {"in", Operation::Kind::kIn, {{"PORT", 0xFFFF}}},
      {"write", Operation::Kind::kWrite, {{"OFFSET", 0xFFFF}, {"VALUE", 0xFF}}},
      {"read", Operation::Kind::kRead, {{"OFFSET", 0xFFFF}}},
      {"fill", Operation::Kind::kFill, {{"OFFSET", 0xFFFF}, {"COUNT", kMaxBlock}, {"VALUE", 0xFF}}},
      {"copy", Operation::Kind::kCopy, {{"SRC", 0xFFFF}, {"DST", 0xFFFF}, {"COUNT", kMaxBlock}}},
      {"int10", Operation::Kind::kInt10, {{"AX", 0xFFFF}, {"BX", 0xFFFF}, {"CX", 0xFFFF}, {"DX", 0xFFFF}}},
      // The DAC's index is eight bits; a block that runs past 255 goes on at 0, as on the
      // adapter.
      {"dac", Operation::Kind::kDac, {{"FIRST", 0xFF}, {"COUNT", 0x100}}},
      {"retrace", Operation::Kind::kRetrace, {}},
      {"frames", Operation::Kind::kFrames, {{"N", 0xFFFF}}},
  };
  return grammar;
}

std::string Usage(const Syntax& s) {
  std::string usage = "'" + std::string(s.keyword) + "' takes";
  if (s.fields.empty()) usage += " nothing";
  for (const Field& f : s.fields) usage += std::string(" ") + f.name;
  if (s.kind == Operation::Kind::kDac) usage += " and COUNT triples rr gg bb";
  return usage;
}

std::string Numbers(size_t n) { return std::to_string(n) + (n == 1 ? " number" : " numbers"); }

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
  return text;
}

// The words are views into `line` and live only as long as its text. A carriage return counts as a
// blank, so lines ending in CR LF parse like the rest.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Hexadecimal digits only; nullopt when the word is not one. Values beyond 32 bits come
// back as UINT64_MAX rather than wrapped, so that they fail every range check.
std::optional<uint64_t> ParseHex(std::string_view word) {
  if (word.empty()) return std::nullopt;
  uint64_t v = 0;
  for (const char c : word) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // The test comes before the multiplication, so v * 16 + d cannot overflow 64 bits. 100000000
    // (nine digits) is still returned exactly; a tenth digit turns it into UINT64_MAX, which then
    // sticks. Leading zeros do no harm.
    v = v > 0xFFFFFFFFu ? UINT64_MAX : v * 16 + static_cast<uint64_t>(d);
  }
  return v;
}

// The number `word` for a field of at most `max`, or the reason it is not one.
std::optional<uint32_t> ParseField(std::string_view word, const char* name, uint32_t max,
                                   std::string* reason) {
  const std::optional<uint64_t> v = ParseHex(word);
  if (!v) {
    *reason = "'" + std::string(word) + "' is not a hexadecimal number";
    return std::nullopt;
  }
  // Compared in 64 bits before the narrowing below, so an oversized number is refused instead of
  // losing its high bits. The maximum itself is accepted.
  if (*v > max) {
    *reason = std::string(name) + " " + std::string(word) + " is above " + Hex(max);
    return std::nullopt;
  }
  return static_cast<uint32_t>(*v);
}

// One line with its comment removed; the reason when it is malformed.
std::optional<Operation> ParseLine(std::string_view line, std::string* reason) {
  // The line must hold at least one word, since words[0] is read unchecked; ParseScript skips
  // blank lines before it calls.
  const std::vector<std::string_view> words = Words(line);
  const Syntax* syntax = nullptr;
  for (const Syntax& s : Grammar()) {
    if (s.keyword == words[0]) syntax = &s;
  }
  if (syntax == nullptr) {
    *reason = "unknown operation '" + std::string(words[0]) + "'";
    return std::nullopt;
  }
  const size_t given = words.size() - 1;
  const bool is_dac = syntax->kind == Operation::Kind::kDac;
  // For 'dac' the two fields are only a minimum, because the number of colour values depends on
  // COUNT, which is not parsed yet. Any other keyword needs the exact number.
  if (is_dac ? given < syntax->fields.size() : given != syntax->fields.size()) {
    *reason = Usage(*syntax) + ", got " + Numbers(given);
    return std::nullopt;
  }
  Operation op;
  op.kind = syntax->kind;
  for (size_t i = 0; i < syntax->fields.size(); ++i) {
    const Field& f = syntax->fields[i];
    const std::optional<uint32_t> v = ParseField(words[i + 1], f.name, f.max, reason);
    if (!v) return std::nullopt;
    op.args[i] = *v;
  }
  if (is_dac) {
    // COUNT 2 wants 6 values and the largest, 100h, wants 768. COUNT 0 wants none and leaves the
    // table empty.
    const size_t wanted = 3 * size_t{op.args[1]};
    const size_t values = given - syntax->fields.size();
    if (values != wanted) {
      *reason = "'dac' with COUNT " + Hex(op.args[1]) + " takes " + std::to_string(wanted) +
                " values, got " + std::to_string(values);
      return std::nullopt;
    }
    for (size_t i = 0; i < values; ++i) {
      // The values start at word 3, after the keyword, FIRST and COUNT.
      const std::optional<uint32_t> v = ParseField(words[3 + i], "value", 0xFF, reason);
      if (!v) return std::nullopt;
      op.table.push_back(static_cast<uint8_t>(*v));
    }
  }
  if (op.kind == Operation::Kind::kInt10 && op.args[0] == kSetDacBlock) {
    // The DAC block load reads its table at ES:DX, which a line of registers cannot give.
    *reason = "int10 with AX=1012 loads a table: write it as 'dac FIRST COUNT rr gg bb ...'";
    return std::nullopt;
  }
  return op;
}

}  // namespace

ParsedScript ParseScript(std::string_view text) {
  ParsedScript script;
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Steps over the newline. After a last line without one, pos becomes size + 1, which ends the
    // loop.
    pos = end + 1;
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    // Blank and comment lines are skipped only after they are counted, so error messages give the
    // line number of the source text.
    if (Words(line).empty()) continue;
    std::string reason;
    std::optional<Operation> op = ParseLine(line, &reason);
    if (!op) {
      script.operations.clear();
      script.error = ScriptError{number, reason};
      return script;
    }
    op->line = number;
    script.operations.push_back(std::move(*op));
  }
  return script;
}

void Perform(Machine& m, const Operation& op) {
  const auto& a = op.args;
  switch (op.kind) {
    case Operation::Kind::kOut:
      m.Out8(static_cast<uint16_t>(a[0]), static_cast<uint8_t>(a[1]));
      break;
    case Operation::Kind::kIn:
      m.In8(static_cast<uint16_t>(a[0]));
      break;
    case Operation::Kind::kWrite:
      m.WriteVideo(static_cast<uint16_t>(a[0]), static_cast<uint8_t>(a[1]));
      break;
    case Operation::Kind::kRead:
      m.ReadVideo(static_cast<uint16_t>(a[0]));
      break;
    case Operation::Kind::kFill:
      // The offset is a 16-bit register: the run wraps from FFFFh to 0 within the window.
      for (uint32_t i = 0; i < a[1]; ++i) {
        // The cast makes the wrap: offset FFFEh with COUNT 4 writes FFFEh, FFFFh, 0 and 1.
        m.WriteVideo(static_cast<uint16_t>(a[0] + i), static_cast<uint8_t>(a[2]));
      }
      break;
    case Operation::Kind::kCopy:
      // A read that loads the latches, then a write: in write mode 1 the value is ignored
      // and the latches are stored.
      for (uint32_t i = 0; i < a[2]; ++i) {
        // Bytes go one at a time in ascending order, so where the ranges overlap with DST above
        // SRC, later reads meet bytes this copy has already written.
        const uint8_t v = m.ReadVideo(static_cast<uint16_t>(a[0] + i));
        m.WriteVideo(static_cast<uint16_t>(a[1] + i), v);
      }
      break;
    case Operation::Kind::kInt10:
      m.Int10(static_cast<uint16_t>(a[0]), static_cast<uint16_t>(a[1]), static_cast<uint16_t>(a[2]),
              static_cast<uint16_t>(a[3]), nullptr);
      break;
    case Operation::Kind::kDac:
      // The table must hold three bytes for each of the a[1] registers; ParseLine has matched the
      // two.
      m.LoadDacBlock(static_cast<uint16_t>(a[0]), static_cast<uint16_t>(a[1]), op.table.data());
      break;
    case Operation::Kind::kRetrace:
      // Waits for retrace to begin, then for it to end. If retrace is already on, the first loop
      // passes at once and only the remainder is waited out. On a VGA these reads also reset the
      // attribute controller's index/data flip-flop.
      while (!(m.In8(kInputStatus1) & kVerticalRetrace)) {
      }
      while (m.In8(kInputStatus1) & kVerticalRetrace) {
      }
      break;
    case Operation::Kind::kFrames:
      for (uint32_t i = 0; i < a[0]; ++i) m.RunToNextFrame();
      break;
  }
}

namespace {

// Takes the first frame offered after it is attached.
class FrameCatcher final : public platform::Host {
 public:
  bool WantsFrames() const override { return !caught_; }
  void OnFrame(uint64_t, const platform::FrameSource* frame) override {
    // A null frame does not count as caught, so the catcher goes on asking for one.
    if (caught_ || frame == nullptr) return;
    image_.width = kFrameWidth;
    image_.height = kFrameHeight;
    image_.pixels.resize(size_t{kFrameWidth} * kFrameHeight);
    image_.palette.resize(256);
    // Indexed receives bare pointers, so both buffers are given their full size first.
    frame->Indexed(image_.pixels.data(), image_.palette.data());
    caught_ = true;
  }
  bool OnConsoleLine(uint64_t, std::string_view) override { return true; }
  host::IndexedImage Take() { return std::move(image_); }

 private:
  bool caught_ = false;
  host::IndexedImage image_;
};

}  // namespace

// The catcher lives on this function's stack, so the previous host must be attached again before
// returning, or the machine would keep a dangling pointer.
host::IndexedImage CaptureNextFrame(Machine& m) {
  platform::Host* const previous = m.host();
  FrameCatcher catcher;
  m.Attach(&catcher);
  m.RunToNextFrame();
  m.Attach(previous);
  return catcher.Take();
}

host::IndexedImage RunScript(Machine& m, const std::vector<Operation>& operations,
                             const RunOptions& options) {
  Machine::Settings settings;
  settings.profile = options.profile;
  m.Reset(settings);
  std::vector<platform::BusOp> log;
  // Attached after Reset, so the log starts with the script's own accesses. Without a callback it
  // stays empty and the loop over it does nothing.
  if (options.on_port_write) m.LogBus(&log);
  for (const Operation& op : operations) {
    Perform(m, op);
    for (const platform::BusOp& b : log) {
      if (b.kind == platform::BusOp::Kind::kOut) options.on_port_write(b.address, b.value);
    }
    log.clear();
  }
  // The log is a local vector, so the machine must let go of it before this function returns.
  // Detaching before the capture also keeps the capture's accesses out of it.
  m.LogBus(nullptr);
  return CaptureNextFrame(m);
}

}  // namespace vgascript
