// vgascript: a script of port, memory and BIOS operations, replayed on the emulated PC so
// that the adapter model can be set against any other VGA, frame by frame.
//
// Invariants:
// - A script is parsed whole before anything runs; a malformed line names its number and
//   nothing of the script is performed.
// - Every operation goes through the machine's own accesses (Out8/In8, ReadVideo/WriteVideo,
//   Int10), the same calls the show makes, so it costs the same virtual time and a bus log
//   shows it as it shows the show's.
// - Numbers are hexadecimal without prefix; each is checked against the width of the
//   register, port or offset it names.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/png.h"
#include "platform/machine.h"

namespace vgascript {

struct Operation {
  enum class Kind : uint8_t {
    kOut,      // port, value
    kIn,       // port
    kWrite,    // offset, value
    kRead,     // offset
    kFill,     // offset, count, value
    kCopy,     // source, destination, count
    kInt10,    // ax, bx, cx, dx
    kDac,      // first, count; the triples in `table`
    kRetrace,
    kFrames,   // count
  };
  Kind kind = Kind::kRetrace;
  int line = 0;
  std::array<uint32_t, 4> args{};
  std::vector<uint8_t> table;
};

struct ScriptError {
  int line = 0;
  std::string reason;
};

struct ParsedScript {
  std::vector<Operation> operations;
  std::optional<ScriptError> error;  // the first malformed line; then no operations
};

ParsedScript ParseScript(std::string_view text);

// Performs one operation on the machine as it stands.
void Perform(platform::Machine& machine, const Operation& op);

// Lets the clock run to the start of the next frame's display and returns what the display
// shows then: 320 x 200 colour indices with the DAC as palette. The host attached before is
// attached again afterwards.
host::IndexedImage CaptureNextFrame(platform::Machine& machine);

struct RunOptions {
  const platform::Profile* profile = &platform::DefaultProfile();
  // Called for every port write, in order, as the adapter received it.
  std::function<void(uint16_t port, uint8_t value)> on_port_write;
};

// A fresh PC (power-on: the adapter in text mode, before any mode set), the operations in
// order, then the frame that the display shows at the start of the next frame.
host::IndexedImage RunScript(platform::Machine& machine, const std::vector<Operation>& operations,
                             const RunOptions& options = {});

}  // namespace vgascript
