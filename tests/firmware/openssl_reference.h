/*
 * Builds reference AES results with OpenSSL's EVP interface so tests can compare the firmware's
 * own cipher against them. OpenSslCipher maps a key length and mode to an AES cipher. OpenSslCrypt
 * runs one whole-block pass through it with padding off. OpenSslContainer chains two such passes
 * into the layout the firmware tools write: an ECB-encrypted header block, then the CBC-encrypted
 * body.
 */
#pragma once
// Reference AES from OpenSSL for comparison tests (tests only).

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace quorvel::test {

// Any key length other than 16 or 24 bytes selects AES-256, so a 32-byte key and any unexpected
// size both land there.
inline const EVP_CIPHER* OpenSslCipher(std::size_t keyLen, bool cbc) {
  switch (keyLen) {
    case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    default: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
  }
}

// Whole blocks, no padding. An empty input gives an empty output.
inline std::vector<std::uint8_t> OpenSslCrypt(bool encrypt, bool cbc,
                                              const std::vector<std::uint8_t>& key,
                                              const std::uint8_t* iv,
                                              const std::vector<std::uint8_t>& in) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  EVP_CipherInit_ex(ctx.get(), OpenSslCipher(key.size(), cbc), nullptr, key.data(), iv,
                    encrypt ? 1 : 0);
  // With padding off, the input must already be a multiple of 16 bytes, and Final adds no block,
  // so the output is as long as the input.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // Sixteen spare bytes leave room for one extra block; the resize below trims the vector to what
  // Update and Final actually wrote.
  std::vector<std::uint8_t> out(in.size() + 16);
  int n = 0;
  int total = 0;
  if (!in.empty()) {
    EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size()));
    total = n;
  }
  EVP_CipherFinal_ex(ctx.get(), out.data() + total, &n);
  out.resize(static_cast<std::size_t>(total + n));
  return out;
}

// A container as the firmware tools write it, built from OpenSSL primitives:
// header block (length, twelve 'x') alone, then the zero-filled plaintext in
// CBC with a zero IV.
inline std::vector<std::uint8_t> OpenSslContainer(const std::vector<std::uint8_t>& key,
                                                  const std::vector<std::uint8_t>& plain,
                                                  std::int32_t headerLength) {
  std::vector<std::uint8_t> header(16, 0x78);
  const auto l = static_cast<std::uint32_t>(headerLength);
  for (int i = 0; i < 4; ++i)
    header[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(l >> (8 * i));
  std::vector<std::uint8_t> container = OpenSslCrypt(true, false, key, nullptr, header);
  std::vector<std::uint8_t> body = plain;
  // Example: headerLength 20 gives the header 14 00 00 00 and then twelve 0x78 bytes; 20 plaintext
  // bytes are zero-filled to 32, so the container is 16 + 32 = 48 bytes.
  body.resize((plain.size() + 15) / 16 * 16, 0x00);
  const std::uint8_t zeroIv[16] = {};
  const std::vector<std::uint8_t> encrypted = OpenSslCrypt(true, true, key, zeroIv, body);
  container.insert(container.end(), encrypted.begin(), encrypted.end());
  return container;
}

inline std::vector<std::uint8_t> OpenSslContainer(const std::vector<std::uint8_t>& key,
                                                  const std::vector<std::uint8_t>& plain) {
  return OpenSslContainer(key, plain, static_cast<std::int32_t>(plain.size()));
}

}  // namespace quorvel::test
