#pragma once
// The key of firmware files: sixteen copies of one byte. The byte is a setting
// (firmware/keyByte); this is its built-in value.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

inline constexpr std::uint8_t kDefaultFirmwareKeyByte = 0xA7;

using FirmwareKeyBytes = std::array<std::uint8_t, 16>;

constexpr FirmwareKeyBytes FirmwareKey(std::uint8_t keyByte = kDefaultFirmwareKeyByte) {
  FirmwareKeyBytes key{};
  key.fill(keyByte);
  return key;
}

// A key byte as typed by a user: "0x5C"/"0X5C" hexadecimal or "92" decimal,
// 0..255. Nothing else (no sign, no spaces, no empty text).
std::optional<std::uint8_t> ParseKeyByte(std::string_view text);

}  // namespace quorvel
