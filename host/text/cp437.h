// Code page 437, the show's character set, to and from UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

std::string Cp437ToUtf8(std::string_view text);
// The code page 437 character for one Unicode code point, if it has one.
std::optional<uint8_t> Cp437FromCodePoint(char32_t code_point);
// Decodes the first UTF-8 character of text; returns the bytes it took (0 when malformed).
// Overlong forms, surrogates and code points past U+10FFFF are malformed.
size_t DecodeUtf8(std::string_view text, char32_t* code_point);
// text for a message: malformed UTF-8 and control characters (a CR, an escape, and the
// controls from U+0080 to U+009F, which some terminals obey too) as \xNN, a byte each.
// Text already printable comes back as it is.
std::string PrintableText(std::string_view text);

}  // namespace host
