// quadshow: plays the show on an emulated PC in a window, a terminal, or headless.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/driver/driver_loader.h"
#include "host/driver/process.h"
#include "host/run/frontend_choice.h"
#include "host/run/message.h"
#include "host/run/options.h"
#include "host/session.h"
#include "host/terminal/play_in_terminal.h"
#include "host/window/window_session.h"

namespace {

int Play(host::Options options) {
  // auto: the window where there is a display and it opens, else the terminal where standard
  // input and output are terminals, else headless.
  const host::Situation situation = host::CurrentSituation();
  std::string frontend = host::ChooseFrontend(options.frontend, situation);
  std::unique_ptr<host::WindowSession> window;
  if (frontend == "window") {
    std::string error;
    const QsDriver* driver = host::LoadWindowDriver(&error);
    if (driver != nullptr) {
      auto opened = std::make_unique<host::WindowSession>(options, driver);
      error = opened->Open();
      if (error.empty()) window = std::move(opened);
    }
    if (window == nullptr && options.frontend == "window") {
      host::WriteMessage("quadshow: --frontend window: " + error);
      return host::kExitUsage;
    }
    if (window == nullptr) {
      frontend = situation.terminal ? "terminal" : "headless";
      host::WriteMessage("quadshow: no window (" + error + "): playing " +
                         (situation.terminal ? "in the terminal" : "headless"));
    }
  }
  if (frontend == "terminal") return host::PlayInTerminal(std::move(options));
  if (window != nullptr) return window->Run();
  if (!options.keys) options.keys = "@14+1:Esc";
  // Nobody watches a headless run: one that could go on for ever ends instead.
  if (!options.until_ns) options.idle_limit_ns = host::kIdleLimitNs;
  host::Session session(std::move(options));
  // A headless recording may take a while: one line of progress where stderr is a terminal.
  session.ShowRecordingProgress(true);
  return session.Run();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = host::ProgramArguments(argc, argv);
  std::vector<const char*> argument_texts;
  for (const std::string& a : arguments) argument_texts.push_back(a.c_str());
  host::Options options;
  const int parsed = host::ParseOptions(static_cast<int>(argument_texts.size()), argument_texts.data(), &options);
  if (parsed >= 0) return parsed;
  host::EndRunOnStopRequests(host::Session::RequestStop);
  const int status = Play(std::move(options));
  host::RunFinished();
  return status;
}
