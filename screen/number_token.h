// The value of a number token of the text-header image format, as the run time's Read of an
// integer takes it: an optional sign, then decimal digits or "$" and hexadecimal digits in
// either case; a decimal value within the signed 32-bit range, a hexadecimal one within 32
// bits; only the low 16 bits kept, as a signed number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace screen {

// nullopt for a malformed token (a sign or "$" alone, any other character, a value out of
// range); the loader ends with error 106 there.
std::optional<int16_t> NumberTokenValue(std::string_view token);

}  // namespace screen
