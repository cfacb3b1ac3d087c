// AES block cipher, CBC buffers, hex text and key length of TXAes.

#include "firmware/aes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "firmware/openssl_reference.h"
#include "firmware/test_files.h"
#include "firmware/txaes.h"

namespace quorvel {
namespace {

using test::Bytes;

// StrToHex fills a buffer of half the text length. A text it refuses gives an empty vector
// instead, so a bad test vector shows up as a size mismatch.
Bytes FromHex(const std::string& hex) {
  Bytes bytes(hex.size() / 2);
  return TXAes::StrToHex(hex, bytes) ? bytes : Bytes{};
}

// Bytes 00 01 02 ... up to n-1, wrapping after 255.
Bytes Sequence(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

struct FipsVector {
  Bytes key;
  std::string plain;
  std::string cipher;
};

// FIPS-197 appendix B and the three appendix C examples.
const FipsVector kFipsVectors[] = {
    {FromHex("2b7e151628aed2a6abf7158809cf4f3c"), "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {Sequence(16), "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {Sequence(24), "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {Sequence(32), "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(AesBlock, MatchesFips197Examples) {
  for (const FipsVector& v : kFipsVectors) {
    SCOPED_TRACE(v.key.size());
    const Bytes plain = FromHex(v.plain);
    const Bytes cipher = FromHex(v.cipher);
    aes_ctx enc;
    aes_ctx dec;
    ASSERT_TRUE(aes_enc_key(v.key, enc));
    ASSERT_TRUE(aes_dec_key(v.key, dec));
    // The round count is the key length in 4-byte words plus 6: 16 bytes -> 4 words -> 10 rounds,
    // 24 -> 12, 32 -> 14.
    EXPECT_EQ(enc.rounds, static_cast<int>(v.key.size() / 4 + 6));
    EXPECT_EQ(enc.blockLen, 16);

    Bytes out(16);
    ASSERT_TRUE(aes_enc_blk(plain.data(), out.data(), enc));
    EXPECT_EQ(out, cipher);
    ASSERT_TRUE(aes_dec_blk(cipher.data(), out.data(), dec));
    EXPECT_EQ(out, plain);

    // Through the component, in place, with the key length set to match.
    TXAes aes;
    aes.SetKeyLen(static_cast<int>(v.key.size()));
    std::array<std::uint8_t, 16> block{};
    std::copy(plain.begin(), plain.end(), block.begin());
    // Input and output are the same array, so the cipher must read the block before overwriting
    // it.
    ASSERT_TRUE(aes.AESEncBlk(block, block, v.key));
    EXPECT_EQ(Bytes(block.begin(), block.end()), cipher);
    ASSERT_TRUE(aes.AESDecBlk(block, block, v.key));
    EXPECT_EQ(Bytes(block.begin(), block.end()), plain);
  }
}

// A context expanded for one direction must be refused by the other direction's block call, as
// must a default context. out keeps its 0xEE fill, so a refused call writes nothing.
TEST(AesBlock, RefusesContextOfOtherDirection) {
  aes_ctx enc;
  aes_ctx dec;
  ASSERT_TRUE(aes_enc_key(Sequence(16), enc));
  ASSERT_TRUE(aes_dec_key(Sequence(16), dec));
  const Bytes in(16, 0x11);
  Bytes out(16, 0xEE);
  EXPECT_FALSE(aes_dec_blk(in.data(), out.data(), enc));
  EXPECT_FALSE(aes_enc_blk(in.data(), out.data(), dec));
  EXPECT_FALSE(aes_enc_blk(in.data(), out.data(), aes_ctx{}));
  EXPECT_EQ(out, Bytes(16, 0xEE));
}

// Only 16, 24 and 32 byte keys expand. A refused expansion leaves direction at none, so the
// context stays unusable for either block call.
TEST(AesBlock, KeyExpansionRefusesOtherLengths) {
  for (std::size_t len : {0u, 8u, 15u, 17u, 20u, 31u, 33u}) {
    aes_ctx ctx;
    EXPECT_FALSE(aes_enc_key(Sequence(len), ctx)) << len;
    EXPECT_FALSE(aes_dec_key(Sequence(len), ctx)) << len;
    EXPECT_EQ(ctx.direction, aes_dir::none);
  }
}

// With the default length of 16, only the first 16 bytes of the 32-byte key are used, and those
// equal Sequence(16), so both blocks match. After SetKeyLen(32), a 16-byte key is too short and
// the block keeps its 0x5A fill.
TEST(AesBlock, ComponentUsesOnlyKeyLenBytesAndRefusesShortKeys) {
  TXAes aes;  // 16
  const Bytes longKey = Sequence(32);
  std::array<std::uint8_t, 16> a{};
  std::array<std::uint8_t, 16> b{};
  ASSERT_TRUE(aes.AESEncBlk(a, a, longKey));
  ASSERT_TRUE(aes.AESEncBlk(b, b, Sequence(16)));
  EXPECT_EQ(a, b);

  aes.SetKeyLen(32);
  std::array<std::uint8_t, 16> untouched{};
  untouched.fill(0x5A);
  EXPECT_FALSE(aes.AESEncBlk(untouched, untouched, Sequence(16)));
  EXPECT_EQ(untouched[0], 0x5A);
}

class CbcBuffers : public ::testing::TestWithParam<std::size_t> {};

// Each key length is checked against OpenSSL with the same key and IV, for small block counts and
// for counts around 4096 blocks (65536 bytes). The seeds are fixed, so a failure repeats.
TEST_P(CbcBuffers, MatchOpenSslOnRandomDataOfManyLengths) {
  const std::size_t keyLen = GetParam();
  TXAes aes;
  aes.SetKeyLen(static_cast<int>(keyLen));
  const Bytes key = test::RandomBytes(keyLen, 7);
  const Bytes ivBytes = test::RandomBytes(16, 8);
  std::array<std::uint8_t, 16> iv{};
  std::copy(ivBytes.begin(), ivBytes.end(), iv.begin());

  for (std::size_t blocks : {1u, 2u, 3u, 7u, 64u, 255u, 4095u, 4096u, 4097u, 4099u}) {
    const std::size_t len = 16 * blocks;
    SCOPED_TRACE(len);
    // Seeding with the length gives each length different data.
    const Bytes plain = test::RandomBytes(len, static_cast<std::uint32_t>(len));
    const Bytes expected = test::OpenSslCrypt(true, true, key, iv.data(), plain);

    Bytes cipher(len);
    ASSERT_TRUE(aes.AESEncBuf(plain, cipher, key, iv));
    EXPECT_EQ(cipher, expected);

    Bytes back(len);
    ASSERT_TRUE(aes.AESDecBuf(cipher, back, key, iv));
    EXPECT_EQ(back, plain);

    // In place both ways; the caller's IV stays as it was.
    Bytes inPlace = plain;
    ASSERT_TRUE(aes.AESEncBuf(inPlace, inPlace, key, iv));
    EXPECT_EQ(inPlace, expected);
    ASSERT_TRUE(aes.AESDecBuf(inPlace, inPlace, key, iv));
    EXPECT_EQ(inPlace, plain);
    // Neither call advances the caller's IV, so the same iv array serves every round of the loop.
    EXPECT_EQ(Bytes(iv.begin(), iv.end()), ivBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, CbcBuffers, ::testing::Values(16u, 24u, 32u));

// Lengths that are zero or not a multiple of 16 are refused in both directions. out has 16 spare
// bytes, so its size is not the reason for the refusal.
TEST(CbcBuffersRefuse, ZeroOrPartialBlocksAndWriteNothing) {
  TXAes aes;
  const Bytes key = Sequence(16);
  const std::array<std::uint8_t, 16> iv{};
  for (std::size_t len : {0u, 1u, 15u, 17u, 31u, 33u}) {
    const Bytes in(len, 0x42);
    Bytes out(len + 16, 0xEE);
    EXPECT_FALSE(aes.AESEncBuf(in, out, key, iv)) << len;
    EXPECT_FALSE(aes.AESDecBuf(in, out, key, iv)) << len;
    EXPECT_EQ(out, Bytes(len + 16, 0xEE));
  }
  // An output smaller than the input is refused too.
  const Bytes in(32, 0x42);
  Bytes small(16, 0xEE);
  EXPECT_FALSE(aes.AESEncBuf(in, small, key, iv));
  EXPECT_EQ(small, Bytes(16, 0xEE));
}

// Two bytes give four upper-case digits plus a terminating zero, five chars in all, and the sixth
// stays '#'. A 4-char buffer has no room for the zero, so the call returns nullptr and writes
// nothing.
TEST(HexText, HexToStrWritesUpperCaseDigitsAndZero) {
  const Bytes bytes = {0x0A, 0xBC};
  std::array<char, 6> out;
  out.fill('#');
  ASSERT_EQ(TXAes::HexToStr(bytes, out), out.data());
  EXPECT_EQ(std::string(out.data(), 5), std::string("0ABC\0", 5));
  EXPECT_EQ(out[5], '#');

  std::array<char, 4> tooSmall;
  tooSmall.fill('#');
  EXPECT_EQ(TXAes::HexToStr(bytes, tooSmall), nullptr);
  EXPECT_EQ(tooSmall[0], '#');
}

struct StrToHexCase {
  std::string text;
  std::size_t count;
  bool ok;
  Bytes expected;  // when ok
};

// The text is right-aligned into count bytes: "ABC" in 2 bytes reads as 0A BC, and an empty text
// zero-fills. Prefixes, spaces, signs, non-hex letters and texts over 2 * count digits are
// refused, and a refused call leaves out at 0xEE.
TEST(HexText, StrToHexCases) {
  const StrToHexCase cases[] = {
      {"ABC", 2, true, {0x0A, 0xBC}},
      {"abcdef", 3, true, {0xAB, 0xCD, 0xEF}},
      {"0x12", 2, false, {}},
      {"", 2, true, {0x00, 0x00}},
      {"aBcD", 2, true, {0xAB, 0xCD}},
      {"12345", 2, false, {}},  // longer than 2 * count
      {" 12", 2, false, {}},
      {"-1", 1, false, {}},
      {"g0", 1, false, {}},
  };
  for (const StrToHexCase& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes out(c.count, 0xEE);
    EXPECT_EQ(TXAes::StrToHex(c.text, out), c.ok);
    EXPECT_EQ(out, c.ok ? c.expected : Bytes(c.count, 0xEE));
  }
}

TEST(KeyLength, OtherThan16_24_32KeepsLengthAndShowsMessage) {
  std::vector<std::pair<std::string, std::string>> shown;
  // The callback receives the text and caption of a refusal.
  TXAes aes(
      [&](std::string_view text, std::string_view caption) { shown.emplace_back(text, caption); });
  EXPECT_EQ(aes.KeyLen(), 16);
  // A length other than 16, 24 or 32 keeps the previous one and reports once.
  aes.SetKeyLen(20);
  EXPECT_EQ(aes.KeyLen(), 16);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "密钥长度只能为16，24，32");
  // This check pins the exact bytes, whatever encoding the source literal above is read in.
  EXPECT_EQ(shown[0].first,
            "\xE5\xAF\x86\xE9\x92\xA5\xE9\x95\xBF\xE5\xBA\xA6\xE5\x8F\xAA\xE8\x83\xBD\xE4\xB8"
            "\xBA"
            "16\xEF\xBC\x8C"
            "24\xEF\xBC\x8C"
            "32");
  EXPECT_EQ(shown[0].second, "Error");

  // Valid lengths take effect without any report, so the count stays at one.
  for (int len : {24, 32, 16}) {
    aes.SetKeyLen(len);
    EXPECT_EQ(aes.KeyLen(), len);
  }
  EXPECT_EQ(shown.size(), 1u);

  TXAes silent;  // without a message box the refusal still keeps the length
  silent.SetKeyLen(0);
  EXPECT_EQ(silent.KeyLen(), 16);
}

}  // namespace
}  // namespace quorvel
