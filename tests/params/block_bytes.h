/*
 * Builds parameter blocks for tests from readable input. HexBytes turns hex pairs into bytes,
 * FilledBlock sets every byte of a block to one value, and WithBytes overwrites chosen offsets on
 * a copy. A test can start from a known fill and change only the offsets it cares about.
 */
#pragma once
// Small helpers for writing parameter blocks in tests.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "params/parameter_block.h"

namespace quorvel::testing_support {

// Parses whitespace-separated hexadecimal byte pairs ("3B D0 0B ...").
inline std::vector<std::uint8_t> HexBytes(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::invalid_argument("not a hex digit");
  };
  std::vector<std::uint8_t> bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    // Only space and newline are skipped; a tab or any other character reaches digit and throws,
    // while pairs written without a gap, such as "3BD0", still give two bytes.
    if (text[i] == ' ' || text[i] == '\n') {
      ++i;
      continue;
    }
    // A lone trailing digit, as in "3B D", throws here instead of reading past the end of the
    // text.
    if (i + 1 >= text.size()) throw std::invalid_argument("odd number of hex digits");
    bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
    i += 2;
  }
  return bytes;
}

inline ParameterBlock FilledBlock(std::uint8_t value) {
  ParameterBlock block;
  block.fill(value);
  return block;
}

using ByteAt = std::pair<std::size_t, std::uint8_t>;

inline ParameterBlock WithBytes(ParameterBlock block, std::initializer_list<ByteAt> bytes) {
  for (const auto& [offset, value] : bytes) block.at(offset) = value;
  return block;
}

}  // namespace quorvel::testing_support
