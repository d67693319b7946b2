/*
 * Parses one token in a single left-to-right pass: sign, radix mark, digits checked against a
 * limit, then negation and narrowing.
 */
#include "screen/number_token.h"

namespace screen {

std::optional<int16_t> NumberTokenValue(std::string_view token) {
  size_t i = 0;
  const bool negative = !token.empty() && token[0] == '-';
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) ++i;
  const bool hex = i < token.size() && token[i] == '$';
  if (hex) ++i;
  if (i == token.size()) return std::nullopt;
  // The limit is on the magnitude, so a decimal minus allows one more: -2147483648 passes,
  // 2147483648 does not.
  const uint64_t limit = hex ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t value = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + digit;
    // Checked after each digit, so value never exceeds 32 bits before the next multiplication and
    // cannot overflow however long the token.
    if (value > limit) return std::nullopt;
  }
  // Unsigned negation wraps without overflow: -$FFFF becomes 0xFFFF0001, whose low word gives 1.
  const uint32_t bits = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return static_cast<int16_t>(static_cast<uint16_t>(bits));
}

}  // namespace screen
