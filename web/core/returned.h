#pragma once
// Texts the module hands the page from an exported function.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel::web {

// Keeps `text` until the next call and returns it as a C string; the page
// copies it at once (UTF8ToString).
const char* Return(std::string text);

// The bytes as lower-case hexadecimal, two digits each.
std::string Hex(const std::uint8_t* bytes, std::size_t count);

}  // namespace quorvel::web
