#pragma once
// The servo's 95-byte parameter memory image (addresses 0-94), also the whole
// body of a settings file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "params/servo_model.h"

namespace quorvel {

inline constexpr std::size_t kParameterBlockSize = 95;
using ParameterBlock = std::array<std::uint8_t, kParameterBlockSize>;

// Model tag at offsets 64-71.
inline constexpr std::size_t kModelTagOffset = 64;
inline constexpr std::size_t kModelTagSize = 8;

// Byte 38 bit 6: the standard model's ZELTA drive-mode flag.
inline constexpr std::size_t kDriveModeOffset = 38;
inline constexpr std::uint8_t kZeltaModeBit = 0x40;

inline bool BlockHasTag(const ParameterBlock& block, std::string_view tag) {
  return std::string_view(reinterpret_cast<const char*>(block.data()) + kModelTagOffset,
                          kModelTagSize) == tag;
}

}  // namespace quorvel
