#pragma once
// AES block cipher (FIPS-197) for 16-, 24- and 32-byte keys.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvel {

inline constexpr std::size_t kAesBlockLen = 16;

// Which block function an expanded key was made for.
enum class aes_dir : std::uint8_t { none, encrypt, decrypt };

struct aes_ctx {
  std::array<std::uint32_t, 60> rk{};  // round keys, 4 words per round
  int rounds = 0;                      // 10, 12 or 14
  int blockLen = static_cast<int>(kAesBlockLen);
  aes_dir direction = aes_dir::none;
};

// Expand a key of 16, 24 or 32 bytes. False for any other length; the context
// is then left unusable (direction none).
bool aes_enc_key(std::span<const std::uint8_t> key, aes_ctx& ctx);
bool aes_dec_key(std::span<const std::uint8_t> key, aes_ctx& ctx);

// Transform one block; in and out may be the same block. A context expanded for
// the other direction is refused: nothing is written and the result is false.
bool aes_enc_blk(const std::uint8_t* in, std::uint8_t* out, const aes_ctx& ctx);
bool aes_dec_blk(const std::uint8_t* in, std::uint8_t* out, const aes_ctx& ctx);

}  // namespace quorvel
