/*
 * Cuts the text at line feeds, makes each piece printable and ends it with a line feed, then
 * writes all the pieces with a single call.
 */
#include "host/run/message.h"

#include <string>

#include "host/text/cp437.h"

namespace host {

void WriteMessage(std::string_view text) { WriteMessage(stderr, text); }

void WriteMessage(std::FILE* stream, std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    out += PrintableText(text.substr(0, end));
    out += '\n';
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  std::fputs(out.c_str(), stream);
}

}  // namespace host
