#pragma once
// Hexadecimal digits, read and written the one way every firmware text,
// container helper and command-line report uses them.

#include <string>

namespace quorvel {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// 0-15 for "0"-"9", "a"-"f" and "A"-"F"; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

// "0x" and `digits` upper-case digits of value, e.g. HexText(0x1A, 4) is "0x001A".
inline std::string HexText(unsigned long value, int digits) {
  std::string text = "0x";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    text.push_back(kHexDigits[(value >> shift) & 0xF]);
  }
  return text;
}

}  // namespace quorvel
