#pragma once
// SHA-256 (FIPS 180-4), for the digest of a firmware file in the journal:
// which file was flashed, without keeping the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

class Sha256 {
 public:
  Sha256();
  void Update(const std::uint8_t* data, std::size_t size);
  void Update(std::string_view data) {
    Update(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  std::array<std::uint8_t, 32> Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

// Lower-case hexadecimal digest of a text.
std::string Sha256Hex(std::string_view data);
// Of a file's bytes; nothing when it cannot be read.
std::optional<std::string> FileSha256Hex(const std::string& path);

}  // namespace quorvel
