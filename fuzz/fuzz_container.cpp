// AESDecFile on arbitrary containers, checked against an in-memory reading of
// the same bytes built from the block and buffer functions; the loader on the
// same file must leave no temporary file behind.
//
// Input: byte 0 chooses the key length (bits 0-1) and whether the next 16
// bytes are a header plaintext to encrypt (bit 2), so the fuzzer reaches the
// body with lengths of its choosing; byte 1 is the key byte; the rest is the
// container (after the built header, if any).

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/load_firmware_image.h"
#include "firmware/txaes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Expected {
  int result;
  Bytes output;
};

Expected ReadInMemory(const quorvel::TXAes& aes, const Bytes& c, const Bytes& key) {
  if (c.size() < 16) return {quorvel::TXAes::kDecBadHeader, {}};
  std::array<std::uint8_t, 16> header{};
  std::copy_n(c.begin(), 16, header.begin());
  if (!aes.AESDecBlk(header, header, key)) std::abort();
  if (header[4] != 0x78 || header[5] != 0x78) return {quorvel::TXAes::kDecBadHeader, {}};
  const auto length = static_cast<std::int32_t>(header[0] | (header[1] << 8) | (header[2] << 16) |
                                                (static_cast<std::uint32_t>(header[3]) << 24));
  const auto size = static_cast<std::int64_t>(c.size());
  if (size < length || size % 16 != 0) return {quorvel::TXAes::kDecBadSize, {}};
  if (length <= 0) return {quorvel::TXAes::kDecOk, {}};
  const std::size_t need = (static_cast<std::size_t>(length) + 15) / 16;
  const std::size_t have = (c.size() - 16) / 16;
  const std::size_t blocks = std::min(need, have);
  Bytes plain(16 * blocks);
  const std::array<std::uint8_t, 16> iv{};
  if (blocks > 0 && !aes.AESDecBuf(std::span(c).subspan(16, plain.size()), plain, key, iv)) {
    std::abort();
  }
  if (have < need) return {quorvel::TXAes::kDecShortBody, plain};
  plain.resize(static_cast<std::size_t>(length));
  return {quorvel::TXAes::kDecOk, plain};
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Scratch {
  Scratch() {
    std::string pattern =
        (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm") : std::string("/tmp")) +
        "/quorvel-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  if (size < 2) return 0;
  const int keyLen = 16 + 8 * (data[0] & 3) % 24;  // 16, 24, 32, 16
  const bool buildHeader = (data[0] & 4) != 0;
  const Bytes key(static_cast<std::size_t>(keyLen), data[1]);
  data += 2;
  size -= 2;

  quorvel::TXAes aes;
  aes.SetKeyLen(keyLen);
  Bytes container;
  if (buildHeader && size >= 16) {
    std::array<std::uint8_t, 16> header{};
    std::copy_n(data, 16, header.begin());
    header[4] = header[5] = 0x78;
    if (!aes.AESEncBlk(header, header, key)) std::abort();
    container.assign(header.begin(), header.end());
    data += 16;
    size -= 16;
  }
  container.insert(container.end(), data, data + size);

  const std::string in = (scratch.dir / "in.sfw").string();
  const std::string out = (scratch.dir / "out.txt").string();
  {
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(container.data()),
            static_cast<std::streamsize>(container.size()));
  }
  const int result = aes.AESDecFile(in.c_str(), out.c_str(), key);
  const Expected expected = ReadInMemory(aes, container, key);
  if (result != expected.result || ReadAll(out) != expected.output) std::abort();
  std::filesystem::remove(out);

  if (keyLen == 16) {
    quorvel::FirmwareLoadOptions options;
    options.tempDir = scratch.dir;
    const auto loaded = quorvel::LoadFirmwareImage(in, key[0], options);
    if (loaded.ok() != (result == quorvel::TXAes::kDecOk && !expected.output.empty())) {
      // An image of only a line break decrypts to something yet holds no lines.
      const bool onlyBreaks = expected.output == Bytes{'\n'} || expected.output == Bytes{'\r', '\n'};
      if (!onlyBreaks) std::abort();
    }
    // Only the input is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.dir)) {
      if (entry.path() != in) std::abort();
    }
  }
  return 0;
}
