#include "web/page_json.h"

#include <emscripten.h>

#include <cstdio>
#include <string_view>

#include "host/run/key_help.h"

namespace web {
namespace {

// Escapes just quotes and backslashes, so a"b becomes "a\"b"; the text must hold no control
// characters, which JSON does not allow raw in a string.
std::string Quoted(std::string_view text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

}  // namespace

std::string TimelineJson(const host::StageMarks& marks, uint64_t t_ns, uint64_t frame_index, bool paused) {
  // Indexed by the mark's kind as a number, so the order must follow that enum.
  static constexpr const char* kKinds[] = {"picture", "opening", "pass", "closing"};
  char head[160];
  std::snprintf(head, sizeof head, "{\"t\":%.9f,\"frame\":%llu,\"paused\":%s,\"reached\":%.9f,\"marks\":[", t_ns / 1e9,
                static_cast<unsigned long long>(frame_index), paused ? "true" : "false", marks.reached_ns() / 1e9);
  std::string json = head;
  for (const host::StageMark& m : marks.marks()) {
    char t[32];
    std::snprintf(t, sizeof t, "%.9f", m.t_ns / 1e9);
    // A closing '[' means the list is still empty; after an element the string ends in '}'.
    if (json.back() != '[') json += ',';
    json += std::string("{\"t\":") + t + ",\"kind\":\"" + kKinds[static_cast<int>(m.kind)] + "\",\"label\":" +
            Quoted(m.label) + "}";
  }
  return json + "]}";
}

}  // namespace web

extern "C" {

// The keys of the show and of the page, as --help and the window's help tell them, as JSON:
// [{"title", "lines": [{"keys", "what"}], "note"}].
EMSCRIPTEN_KEEPALIVE const char* quadshow_key_help() {
  static std::string json;
  json = "[";
  for (const host::KeyHelpSection& section : host::KeyHelp(host::Front::kPage)) {
    if (json.size() > 1) json += ",";
    json += "{\"title\":" + web::Quoted(section.title) + ",\"note\":" + web::Quoted(section.note) + ",\"lines\":[";
    for (const host::KeyHelpLine& line : section.lines) {
      if (json.back() != '[') json += ",";
      json += "{\"keys\":" + web::Quoted(line.keys) + ",\"what\":" + web::Quoted(line.what) + "}";
    }
    json += "]}";
  }
  json += "]";
  return json.c_str();
}

// The tooltips of the page's controls, by the table's names of their commands, as JSON:
// {"pause": "pause and go on (Ctrl+P)", ...}.
EMSCRIPTEN_KEEPALIVE const char* quadshow_control_titles() {
  static std::string json;
  json = "{";
  for (const host::CommandEntry& e : host::Commands()) {
    const std::string title = host::ControlTitle(e.command, host::Front::kPage);
    if (title.empty()) continue;
    if (json.size() > 1) json += ",";
    json += web::Quoted(e.name) + ":" + web::Quoted(title);
  }
  json += "}";
  return json.c_str();
}

}  // extern "C"
