/*
 * Checks the project's SHA-256 against known digests and against OpenSSL's one-shot SHA256. Each
 * input is hashed in one call and also streamed through Update in uneven pieces, and the file
 * variant is tried on a written file and on a missing one.
 */
#include "firmware/sha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace quorvel {
namespace {

std::string OpenSslHex(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  char text[2 * SHA256_DIGEST_LENGTH + 1];
  // Each snprintf writes two hex digits plus a terminator that the next pair overwrites; the last
  // terminator lands in the extra byte.
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return text;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Every length around the padding boundaries, and a few large ones, against
// OpenSSL; fed whole and in uneven pieces.
TEST(Sha256, MatchesOpenSslAtEveryPaddingBoundary) {
  std::mt19937 random(7);
  // A 55-byte message still fits one 64-byte block with its 0x80 byte and 8-byte length, while 56
  // needs a second block; 119 and 120 cross the same edge one block later.
  for (const std::size_t length : {1U, 55U, 56U, 57U, 63U, 64U, 65U, 119U, 120U, 128U, 1000U, 65537U}) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(random());
    SCOPED_TRACE(length);
    EXPECT_EQ(Sha256Hex(data), OpenSslHex(data));
    Sha256 pieces;
    for (std::size_t at = 0; at < length;) {
      // Pieces of 1 to 97 bytes, with the last one cut to what remains, split the data at varying
      // offsets inside blocks.
      const std::size_t take = std::min<std::size_t>(length - at, 1 + random() % 97);
      pieces.Update(std::string_view(data).substr(at, take));
      at += take;
    }
    const auto digest = pieces.Finish();
    char text[65];
    for (int i = 0; i < 32; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    EXPECT_EQ(text, OpenSslHex(data));
  }
}

TEST(Sha256, OfAFile) {
  const std::string path = ::testing::TempDir() + "/sha256-file.bin";
  std::string data(10000, 'q');
  std::ofstream(path, std::ios::binary) << data;
  EXPECT_EQ(FileSha256Hex(path), OpenSslHex(data));
  EXPECT_FALSE(FileSha256Hex(path + ".missing"));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace quorvel
