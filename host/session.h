// One run of the show on the emulated PC, as every front end needs it: the key script,
// the trace, the dumps, the console, the virtual time limit and the early end on a signal.
// Front ends derive from it and add pacing, presentation and their own input.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "host/options.h"
#include "host/trace.h"
#include "platform/host.h"

namespace host {

class Session : public platform::Host {
 public:
  explicit Session(Options options);
  ~Session() override = default;

  // Sets up the machine, plays the show and returns its exit status.
  int Run();

  void OnFrame(uint64_t t_ns, const platform::FrameSource* frame) override;
  bool OnConsoleLine(uint64_t t_ns, std::string_view line) override;
  void OnEvent(const platform::Event& event) override;

  // Asks the run to end at the next frame, as if the window were closed (status 255).
  static void RequestStop() { stop_requested_.store(true); }

 protected:
  const Options& options() const { return options_; }
  // Puts the script's keys that are due by t_ns into the keyboard buffer.
  void DeliverScriptKeys(uint64_t t_ns);
  // An error that does not end the show (a dump or the trace that cannot be written):
  // reported once on standard error, and the run ends with status 101 if it ended with 0.
  void Complain(const std::string& message);

 private:
  void Dump(int step);

  Options options_;
  KeyScript script_;
  std::vector<bool> delivered_;
  std::array<int64_t, 20> step_start_ns_{};  // -1 until the step begins
  TraceWriter trace_;
  bool complained_ = false;
  static std::atomic<bool> stop_requested_;
};

}  // namespace host
