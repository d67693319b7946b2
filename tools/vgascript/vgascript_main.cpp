// vgascript SCRIPT -o OUT.png [--trace-ports] [--machine NAME]: replays a script of port,
// memory and BIOS operations on a fresh emulated PC and writes the frame the display then
// shows.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>

#include "host/run/command_line.h"
#include "host/run/message.h"
#include "host/files/input_file.h"
#include "tools/vgascript/script.h"

namespace {

constexpr int kExitUsage = 64;     // a bad option or a malformed script line
constexpr int kExitNoInput = 66;   // the script cannot be read
constexpr int kExitCantCreate = 73;  // the PNG or the port trace cannot be written
constexpr uint64_t kScriptLimit = uint64_t{64} << 20;  // far more than any script of operations

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A closed pipe shows as a failed write, reported with its status, instead of killing
  // the program before the PNG is written.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  CLI::App app{
      "vgascript replays a script of port, memory and BIOS operations on a fresh emulated PC\n"
      "(the adapter as after power-on, in text mode) and writes the frame that the display\n"
      "shows at the start of the next frame: 320 x 200, 8-bit indexed, the DAC as palette."};
  std::string script_path, out_path, machine = std::string(platform::DefaultProfile().name);
  bool trace_ports = false;
  app.add_option("SCRIPT", script_path, "the script, one operation a line")->required();
  app.add_option("-o", out_path, "the PNG to write")->required()->type_name("OUT.png");
  app.add_flag("--trace-ports", trace_ports,
               "print every port write as the adapter saw it (\"out 3C4 02\")");
  std::string machines;
  for (const platform::Profile& p : platform::Profiles()) machines += (machines.empty() ? "" : ", ") + std::string(p.name);
  std::vector<std::string> machine_names;
  for (const platform::Profile& p : platform::Profiles()) machine_names.emplace_back(p.name);
  app.add_option("--machine", machine, "the emulated PC's profile: " + machines + " (default 486)")
      ->type_name("NAME")
      ->check(host::Offers(machine_names));
  app.footer(
      "Exit status: 0 after the frame is written, 64 for a bad option or a malformed line,\n"
      "66 when the script cannot be read, 73 when the PNG or the port trace cannot be written.");
  if (const int status = host::ParseCommandLine(app, argc, argv, "vgascript"); status >= 0) return status;

  vgascript::RunOptions options;
  options.profile = platform::FindProfile(machine);
  if (options.profile == nullptr) {
    host::WriteMessage("vgascript: --machine: no machine '" + machine + "'");
    return kExitUsage;
  }

  std::string text;
  if (const std::string error = host::ReadInputFile(script_path, kScriptLimit, &text); !error.empty()) {
    host::WriteMessage("vgascript: " + error);
    return kExitNoInput;
  }
  const vgascript::ParsedScript script = vgascript::ParseScript(text);
  if (script.error) {
    // The reason quotes the script, which may hold any byte (a NUL among them).
    host::WriteMessage("vgascript: " + script_path + ":" + std::to_string(script.error->line) + ": " +
                       script.error->reason);
    return kExitUsage;
  }

  if (trace_ports) {
    options.on_port_write = [](uint16_t port, uint8_t value) {
      std::printf("out %X %02X\n", port, value);
    };
  }
  const host::IndexedImage frame = vgascript::RunScript(platform::pc, script.operations, options);
  // The frame is written even when the port trace could not be: a reader of the trace that
  // stopped early (head) takes nothing from the PNG.
  const std::string error = host::WritePng(out_path, frame);
  const int trace_status = host::FinishStandardOutput("vgascript", 0, kExitCantCreate);
  if (!error.empty()) {
    host::WriteMessage("vgascript: " + error);
    return kExitCantCreate;
  }
  return trace_status;
}
