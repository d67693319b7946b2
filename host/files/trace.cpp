/*
 * Turns the events of a run into JSON text, one object a line, and writes them to a file that gets
 * its name only when the trace is closed. TraceWriter::Write formats each event with TraceLine,
 * which opens the object with the time, adds fields by the event's kind and closes it. Open comes
 * first; Close commits only after an Open that succeeded.
 */
#include "host/files/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "host/text/cp437.h"

namespace host {
namespace {

using Kind = platform::Event::Kind;

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not pass for control characters
  // below but are copied unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// The leading comma relies on a member already standing in the object; name is written without
// escaping.
void Field(std::string& out, const char* name, int64_t v) {
  out += ",\"";
  out += name;
  out += "\":";
  out += std::to_string(v);
}

void Field(std::string& out, const char* name, std::string_view v) {
  out += ",\"";
  out += name;
  out += "\":";
  AppendString(out, v);
}

}  // namespace

std::string TraceLine(const platform::Event& e) {
  char head[64];
  // Seconds with six decimals, cut rather than rounded: 1000042999 ns gives 1.000042. The padding
  // to six digits keeps the 42 from reading as .42.
  std::snprintf(head, sizeof head, "{\"t\":%" PRIu64 ".%06" PRIu64, e.t_ns / 1000000000,
                e.t_ns / 1000 % 1000000);
  std::string out = head;
  switch (e.kind) {
    case Kind::kStage:
      Field(out, "event", "stage");
      Field(out, "step", e.a);
      break;
    case Kind::kPicture:
      Field(out, "event", "picture");
      Field(out, "file", e.text);
      Field(out, "x", e.a);
      Field(out, "y", e.b);
      break;
    case Kind::kPalette:
      Field(out, "event", "palette");
      Field(out, "first", e.a);
      Field(out, "count", e.b);
      break;
    case Kind::kView:
      Field(out, "event", "view");
      Field(out, "x", e.a);
      Field(out, "y", e.b);
      Field(out, "start", e.c);
      Field(out, "panning", e.d);
      break;
    case Kind::kOpen:
    case Kind::kClose:
      Field(out, "event", e.kind == Kind::kOpen ? "open" : "close");
      Field(out, "slot", e.a);
      Field(out, "name", e.text);
      break;
    case Kind::kKey:
      Field(out, "event", "key");
      Field(out, "code", e.a);
      break;
    case Kind::kCounter:
    case Kind::kMessage:
      Field(out, "event", e.kind == Kind::kCounter ? "counter" : "message");
      // The text is in code page 437, while JSON takes UTF-8.
      Field(out, "text", Cp437ToUtf8(e.text));
      break;
    case Kind::kTone:
      Field(out, "event", "tone");
      Field(out, "hz", e.a);
      break;
    case Kind::kConsole:
      Field(out, "event", "console");
      Field(out, "text", Cp437ToUtf8(e.text));
      break;
    case Kind::kExit:
      Field(out, "event", "exit");
      Field(out, "status", e.a);
      break;
  }
  out += '}';
  return out;
}

std::string TraceWriter::Open(const std::string& path) {
  std::string error = file_.Open(path);
  open_ = error.empty();
  return error;
}

void TraceWriter::Write(const platform::Event& event) {
  FILE* out = file_.stream();
  if (out == nullptr) return;
  std::string line = TraceLine(event);
  line += '\n';
  // A failed write leaves the stream's error set, which Close reports.
  std::fwrite(line.data(), 1, line.size(), out);
}

std::string TraceWriter::Close() {
  if (!open_) return "";
  // Cleared before the commit, so a second Close returns "" even when this one fails.
  open_ = false;
  const std::string error = file_.Commit();
  return error.empty() ? "" : error + " (the trace could not be written completely)";
}

}  // namespace host
