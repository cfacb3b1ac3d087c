#include "web/core/returned.h"

#include <utility>

namespace quorvel::web {

const char* Return(std::string text) {
  // One module, one page, one call at a time: the page reads the text
  // before it calls again.
  static std::string returned;
  returned = std::move(text);
  return returned.c_str();
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  static const char* const kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace quorvel::web
