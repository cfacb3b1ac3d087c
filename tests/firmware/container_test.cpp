// The firmware file container: AESEncFile / AESDecFile against OpenSSL and
// every damaged or wrongly keyed case.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "firmware/openssl_reference.h"
#include "firmware/test_files.h"
#include "firmware/txaes.h"

namespace quorvel {
namespace {

using test::Bytes;
using test::ReadFile;
using test::WriteFile;

// Runs the file functions on real files in a temporary directory. Both helpers reuse fixed names,
// so each call overwrites the files of the previous one.
class Container : public ::testing::Test {
 protected:
  std::string Encrypt(const Bytes& plain, const Bytes& key) {
    const std::string in = dir.file("plain.txt");
    const std::string out = dir.file("firmware.sfw");
    WriteFile(in, plain);
    EXPECT_TRUE(aes.AESEncFile(in.c_str(), out.c_str(), key));
    return out;
  }
  // Returns the AESDecFile status and reads the output back. If no output file exists, plain
  // becomes the two bytes DE AD, so a missing file cannot compare equal to an empty one.
  int Decrypt(const Bytes& container, const Bytes& key, Bytes& plain) {
    const std::string in = dir.file("in.sfw");
    const std::string out = dir.file("out.txt");
    WriteFile(in, container);
    const int result = aes.AESDecFile(in.c_str(), out.c_str(), key);
    plain = std::filesystem::exists(out) ? ReadFile(out) : Bytes{0xDE, 0xAD};
    return result;
  }

  test::TempDir dir;
  TXAes aes;
  const Bytes key = test::RandomBytes(16, 99);
};

// 0 to a few blocks past 64 KiB, around every block edge that matters.
const std::size_t kLengths[] = {0,    1,     2,     15,    16,    17,    31,    32,    33,
                                47,   48,    100,   255,   256,   1000,  4095,  4096,  4097,
                                8191, 40000, 65535, 65536, 65537, 65551, 65552, 65553, 65600};

TEST_F(Container, WrittenAndReadLikeOpenSslForManyLengths) {
  for (std::size_t len : kLengths) {
    SCOPED_TRACE(len);
    const Bytes plain = test::RandomBytes(len, static_cast<std::uint32_t>(len + 1));
    const Bytes expected = test::OpenSslContainer(key, plain);
    // A container is a 16-byte header plus the body padded up to whole blocks: 100 bytes -> 16 +
    // 112 = 128, 16 bytes -> 32, and 0 bytes -> 16 with no body.
    ASSERT_EQ(expected.size(), 16 + (len + 15) / 16 * 16);

    EXPECT_EQ(ReadFile(Encrypt(plain, key)), expected);
    Bytes back;
    EXPECT_EQ(Decrypt(expected, key, back), TXAes::kDecOk);
    EXPECT_EQ(back, plain);
  }
}

TEST_F(Container, LongerKeysMatchOpenSsl) {
  for (int keyLen : {24, 32}) {
    // The shared aes member carries this length into Encrypt and Decrypt, so it must be set before
    // the longer key is used.
    aes.SetKeyLen(keyLen);
    const Bytes longKey = test::RandomBytes(static_cast<std::size_t>(keyLen), 5);
    for (std::size_t len : {0u, 17u, 4097u, 65553u}) {
      SCOPED_TRACE(std::to_string(keyLen) + "/" + std::to_string(len));
      const Bytes plain = test::RandomBytes(len, 3);
      const Bytes expected = test::OpenSslContainer(longKey, plain);
      EXPECT_EQ(ReadFile(Encrypt(plain, longKey)), expected);
      Bytes back;
      EXPECT_EQ(Decrypt(expected, longKey, back), TXAes::kDecOk);
      EXPECT_EQ(back, plain);
    }
  }
}

struct DamagedCase {
  const char* name;
  Bytes container;
  int result;
  Bytes output;  // what the output file holds afterwards
};

TEST_F(Container, DamagedOrForeignContainers) {
  const Bytes plain100 = test::RandomBytes(100, 11);
  const Bytes full = test::OpenSslContainer(key, plain100);  // 16 + 112 bytes
  const Bytes otherKey = test::RandomBytes(16, 12);
  const Bytes foreign = test::OpenSslContainer(otherKey, plain100);
  // The foreign header is decrypted with this fixture's key first. That proves bytes 4 and 5 fail
  // the header check, so the "wrong key" case cannot pass by chance.
  Bytes decodedHeader(16);
  ASSERT_TRUE(aes.AESDecBlk(std::span<const std::uint8_t, 16>(foreign.data(), 16),
                            std::span<std::uint8_t, 16>(decodedHeader.data(), 16), key));
  ASSERT_FALSE(decodedHeader[4] == 0x78 && decodedHeader[5] == 0x78)
      << "pick another wrong key: this one passes the header check by chance";

  Bytes trailing = full;
  const Bytes extra = test::RandomBytes(48, 13);
  trailing.insert(trailing.end(), extra.begin(), extra.end());
  Bytes ragged = full;
  ragged.insert(ragged.end(), {1, 2, 3, 4, 5});
  // This leaves 112 bytes, header plus six blocks. The total is not below the header length of
  // 100, so the size check passes, but only 96 body bytes can be decrypted, and those are written.
  const Bytes lastBlockMissing(full.begin(), full.end() - 16);     // 112 >= 100, whole blocks
  // 96 bytes in total is below the header length of 100, so this is refused on size before any
  // body is written.
  const Bytes tooShortForLength(full.begin(), full.begin() + 96);  // 96 < 100
  const Bytes plain32 = test::RandomBytes(32, 14);

  // Checks run in this order: the header first (undecodable, or under 16 bytes), then the size
  // (whole blocks and not below the header length), then the body. A header length of zero or
  // below yields success with an empty output, while INT32_MAX fails on size.
  const DamagedCase cases[] = {
      {"wrong key", foreign, TXAes::kDecBadHeader, {}},
      {"empty file", {}, TXAes::kDecBadHeader, {}},
      {"15 bytes", Bytes(full.begin(), full.begin() + 15), TXAes::kDecBadHeader, {}},
      {"size not whole blocks", ragged, TXAes::kDecBadSize, {}},
      {"size below header length", tooShortForLength, TXAes::kDecBadSize, {}},
      {"last block missing", lastBlockMissing, TXAes::kDecShortBody,
       Bytes(plain100.begin(), plain100.begin() + 96)},
      {"trailing blocks ignored", trailing, TXAes::kDecOk, plain100},
      {"header length 0", test::OpenSslContainer(key, plain32, 0), TXAes::kDecOk, {}},
      {"header length negative", test::OpenSslContainer(key, plain32, -5), TXAes::kDecOk, {}},
      {"header length INT32_MIN", test::OpenSslContainer(key, plain32, INT32_MIN), TXAes::kDecOk, {}},
      {"header length INT32_MAX",
       test::OpenSslContainer(key, plain32, INT32_MAX),
       TXAes::kDecBadSize,
       {}},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes output;
    EXPECT_EQ(Decrypt(c.container, key, output), c.result);
    EXPECT_EQ(output, c.output);  // the output file exists in every case
  }
}

TEST_F(Container, EdgeSizesOfTheFormat) {
  struct Size {
    std::size_t plain;
    std::uintmax_t container;
  };
  // Plain 0 -> 16 bytes, 16 -> 32 and 17 -> 48, so only a partial last block adds padding.
  for (const Size s : {Size{0, 16}, Size{16, 32}, Size{17, 48}}) {
    SCOPED_TRACE(s.plain);
    const Bytes plain = test::RandomBytes(s.plain, 21);
    const std::string sfw = Encrypt(plain, key);
    EXPECT_EQ(std::filesystem::file_size(sfw), s.container);
    const std::string out = dir.file("back.txt");
    EXPECT_EQ(aes.AESDecFile(sfw.c_str(), out.c_str(), key), TXAes::kDecOk);
    EXPECT_EQ(ReadFile(out), plain);
  }
}

// A missing input makes both calls fail without creating out.
TEST_F(Container, FilesThatCannotBeOpened) {
  const std::string missing = dir.file("missing.sfw");
  const std::string out = dir.file("out.txt");
  EXPECT_EQ(aes.AESDecFile(missing.c_str(), out.c_str(), key), TXAes::kDecCannotOpen);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(aes.AESEncFile(missing.c_str(), out.c_str(), key));
  EXPECT_FALSE(std::filesystem::exists(out));

  const std::string sfw = Encrypt(Bytes(40, 0x33), key);
  const std::string unwritable = dir.file("no-such-dir/out.txt");
  // The output lies in a directory that does not exist, so it cannot be opened. plain.txt exists
  // at this point because of the Encrypt call above.
  EXPECT_EQ(aes.AESDecFile(sfw.c_str(), unwritable.c_str(), key), TXAes::kDecCannotOpen);
  const std::string plain = dir.file("plain.txt");
  EXPECT_FALSE(aes.AESEncFile(plain.c_str(), unwritable.c_str(), key));
}

// The input is opened for reading only, so a read-only file must still encrypt.
TEST_F(Container, EncryptsAReadOnlyInput) {
  const std::string in = dir.file("readonly.txt");
  WriteFile(in, Bytes(33, 0x41));
  ASSERT_EQ(::chmod(in.c_str(), 0444), 0);
  const std::string out = dir.file("readonly.sfw");
  ASSERT_TRUE(aes.AESEncFile(in.c_str(), out.c_str(), key));
  EXPECT_EQ(ReadFile(out), test::OpenSslContainer(key, Bytes(33, 0x41)));
}

// The length check comes before out is opened for writing, so the three bytes written in advance
// survive.
TEST_F(Container, RefusesInputTooLongForTheHeaderBeforeTouchingOutput) {
  const std::string in = dir.file("huge.txt");
  {
    std::FILE* f = std::fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Sparse: 2^31 bytes, one more than the header's signed length can carry.
    ASSERT_EQ(::ftruncate(::fileno(f), off_t{1} << 31), 0);
    std::fclose(f);
  }
  const std::string out = dir.file("huge.sfw");
  WriteFile(out, Bytes{1, 2, 3});
  EXPECT_FALSE(aes.AESEncFile(in.c_str(), out.c_str(), key));
  EXPECT_EQ(ReadFile(out), (Bytes{1, 2, 3}));
}

// The full size is reported whatever the current position, and that position is restored
// afterwards. A null file gives -1.
TEST_F(Container, GetFileSizeKeepsThePosition) {
  const std::string path = dir.file("sized.bin");
  WriteFile(path, Bytes(1234, 0));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, 100, SEEK_SET), 0);
  EXPECT_EQ(TXAes::GetFileSize(f), 1234);
  EXPECT_EQ(std::ftell(f), 100);
  std::fclose(f);
  EXPECT_EQ(TXAes::GetFileSize(nullptr), -1);
}

}  // namespace
}  // namespace quorvel
