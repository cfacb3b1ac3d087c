/*
 * Implements TXAes on top of the aes_ctx routines. Every operation builds its own context from the
 * first keyLen_ bytes of the key, after keyUsable has approved the key's length. Only SetKeyLen
 * changes that length. The stream functions do the container work, and the file functions only
 * open files and delegate to them. CBC chaining state lives in a local block for the length of one
 * call, and it carries across 4096-byte chunks, so a stream is encrypted as one CBC chain.
 */
#include "firmware/txaes.h"

#include <algorithm>
#include <array>
#include <memory>

#include "firmware/aes.h"
#include "firmware/hex_digits.h"
#include "firmware/regular_file.h"

namespace quorvel {
namespace {

using Block = std::array<std::uint8_t, kAesBlockLen>;

// Encryption fills header bytes 4-15 with this value. Decryption checks only bytes 4 and 5 against
// it.
constexpr std::uint8_t kHeaderFill = 0x78;  // 'x'
// 4096 bytes are 256 blocks, so only the last chunk of a stream can need zero padding or end in a
// partial block.
constexpr std::size_t kStreamChunk = 4096;  // a whole number of blocks
constexpr auto kBlockLen64 = static_cast<std::int64_t>(kAesBlockLen);

using File = FileHandle;

// Closes an output stream and tells whether everything reached the file.
bool closeOutput(File& file) {
  // The error flag must be read before fclose, after which the stream is gone. An earlier failed
  // write and a failed close both give false.
  const bool ok = std::ferror(file.get()) == 0;
  return std::fclose(file.release()) == 0 && ok;
}

// Flushes an output stream the caller keeps and tells whether everything
// written so far reached the file.
bool flushOutput(std::FILE* file) { return std::fflush(file) == 0 && std::ferror(file) == 0; }

}  // namespace

TXAes::TXAes(MessageBox messageBox) : messageBox_(std::move(messageBox)) {}

void TXAes::SetKeyLen(int keyLen) {
  if (keyLen == 16 || keyLen == 24 || keyLen == 32) {
    keyLen_ = keyLen;
    return;
  }
  // Without a message box an invalid length is ignored silently.
  if (messageBox_) messageBox_(kKeyLenMessage, kKeyLenCaption);
}

bool TXAes::keyUsable(std::span<const std::uint8_t> key) const {
  // Longer keys pass this check; callers use only the first keyLen_ bytes.
  return key.size() >= static_cast<std::size_t>(keyLen_);
}

bool TXAes::AESEncBlk(std::span<const std::uint8_t, 16> in, std::span<std::uint8_t, 16> out,
                      std::span<const std::uint8_t> key) const {
  aes_ctx ctx;
  // Short-circuiting runs keyUsable first, so key.first never asks for more bytes than the key
  // has.
  if (!keyUsable(key) || !aes_enc_key(key.first(static_cast<std::size_t>(keyLen_)), ctx)) {
    return false;
  }
  return aes_enc_blk(in.data(), out.data(), ctx);
}

bool TXAes::AESDecBlk(std::span<const std::uint8_t, 16> in, std::span<std::uint8_t, 16> out,
                      std::span<const std::uint8_t> key) const {
  aes_ctx ctx;
  if (!keyUsable(key) || !aes_dec_key(key.first(static_cast<std::size_t>(keyLen_)), ctx)) {
    return false;
  }
  return aes_dec_blk(in.data(), out.data(), ctx);
}

bool TXAes::AESEncBuf(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                      std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv) const {
  const std::size_t len = in.size();
  if (len == 0 || len % kAesBlockLen != 0 || len > UINT32_MAX || out.size() < len) return false;
  aes_ctx ctx;
  if (!keyUsable(key) || !aes_enc_key(key.first(static_cast<std::size_t>(keyLen_)), ctx)) {
    return false;
  }
  Block chain;
  std::copy(iv.begin(), iv.end(), chain.begin());
  for (std::size_t off = 0; off < len; off += kAesBlockLen) {
    // CBC step: the plaintext is XORed into the previous cipher block and encrypted into out. That
    // cipher block then becomes the next chain. Each input byte is read before out at the same
    // offset is written, so in and out may alias.
    for (std::size_t i = 0; i < kAesBlockLen; ++i) chain[i] ^= in[off + i];
    aes_enc_blk(chain.data(), out.data() + off, ctx);
    std::copy_n(out.data() + off, kAesBlockLen, chain.begin());
  }
  return true;
}

bool TXAes::AESDecBuf(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                      std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv) const {
  const std::size_t len = in.size();
  if (len == 0 || len % kAesBlockLen != 0 || len > UINT32_MAX || out.size() < len) return false;
  aes_ctx ctx;
  if (!keyUsable(key) || !aes_dec_key(key.first(static_cast<std::size_t>(keyLen_)), ctx)) {
    return false;
  }
  Block chain;
  std::copy(iv.begin(), iv.end(), chain.begin());
  Block saved;
  for (std::size_t off = 0; off < len; off += kAesBlockLen) {
    // The ciphertext is saved before out is written, because out may be in. The saved copy then
    // becomes the chain for the next block.
    std::copy_n(in.data() + off, kAesBlockLen, saved.begin());
    aes_dec_blk(saved.data(), out.data() + off, ctx);
    for (std::size_t i = 0; i < kAesBlockLen; ++i) out[off + i] ^= chain[i];
    chain = saved;
  }
  return true;
}

bool TXAes::AESEncFile(const char* inName, const char* outName,
                       std::span<const std::uint8_t> key) const {
  if (inName == nullptr || outName == nullptr || !keyUsable(key)) return false;
  // Read-only: a write-protected firmware text can still be packed.
  File in(std::fopen(inName, "rb"));
  if (!in) return false;
  const std::int64_t length = GetFileSize(in.get());
  // The size is checked before the output is opened, so an oversized input leaves no output file
  // behind.
  if (length < 0 || length > kMaxPlainLength) return false;
  File out(std::fopen(outName, "w+b"));
  if (!out) return false;
  // closeOutput runs only when the stream succeeded. Otherwise the File destructor closes the
  // output without checking.
  return AESEncStream(in.get(), out.get(), key) && closeOutput(out);
}

bool TXAes::AESEncStream(std::FILE* in, std::FILE* out, std::span<const std::uint8_t> key) const {
  aes_ctx ctx;
  if (in == nullptr || out == nullptr || !keyUsable(key) ||
      !aes_enc_key(key.first(static_cast<std::size_t>(keyLen_)), ctx)) {
    return false;
  }
  const std::int64_t length = GetFileSize(in);
  if (length < 0 || length > kMaxPlainLength) return false;

  Block header;
  header.fill(kHeaderFill);
  const auto l32 = static_cast<std::uint32_t>(length);
  // The length goes into bytes 0-3, low byte first. For example, 1000 (0x3E8) becomes E8 03 00 00.
  // The header block is then encrypted on its own, without chaining.
  for (std::size_t i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(l32 >> (8 * i));
  aes_enc_blk(header.data(), header.data(), ctx);
  if (std::fwrite(header.data(), 1, header.size(), out) != header.size()) return false;

  // An all-zero chain is the all-zero IV of the body.
  Block chain{};
  std::array<std::uint8_t, kStreamChunk> buf;
  for (std::int64_t consumed = 0; consumed < length;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kStreamChunk, length - consumed));
    // A file that shrinks while being read must not give a silently short container.
    if (std::fread(buf.data(), 1, want, in) != want) return false;
    // The last piece is filled up with zeros to a whole block.
    const std::size_t padded = (want + kAesBlockLen - 1) / kAesBlockLen * kAesBlockLen;
    std::fill(buf.begin() + static_cast<std::ptrdiff_t>(want),
              buf.begin() + static_cast<std::ptrdiff_t>(padded), std::uint8_t{0});
    for (std::size_t off = 0; off < padded; off += kAesBlockLen) {
      for (std::size_t i = 0; i < kAesBlockLen; ++i) chain[i] ^= buf[off + i];
      aes_enc_blk(chain.data(), chain.data(), ctx);
      // Each block is encrypted in place in chain and copied back over its plaintext, so buf holds
      // only ciphertext when written.
      std::copy(chain.begin(), chain.end(), buf.begin() + static_cast<std::ptrdiff_t>(off));
    }
    if (std::fwrite(buf.data(), 1, padded, out) != padded) return false;
    consumed += static_cast<std::int64_t>(want);
  }
  return flushOutput(out);
}

int TXAes::AESDecFile(const char* inName, const char* outName,
                      std::span<const std::uint8_t> key) const {
  if (inName == nullptr || outName == nullptr || !keyUsable(key)) return kDecCannotOpen;
  File in(std::fopen(inName, "rb"));
  if (!in) return kDecCannotOpen;
  File out(std::fopen(outName, "w+b"));
  if (!out) return kDecCannotOpen;
  const int result = AESDecStream(in.get(), out.get(), key);
  // A failed close overrides the decryption result.
  if (!closeOutput(out)) return kDecCannotOpen;
  return result;
}

int TXAes::AESDecStream(std::FILE* in, std::FILE* out, std::span<const std::uint8_t> key) const {
  aes_ctx ctx;
  if (in == nullptr || out == nullptr || !keyUsable(key) ||
      !aes_dec_key(key.first(static_cast<std::size_t>(keyLen_)), ctx)) {
    return kDecCannotOpen;
  }

  Block header;
  // A file shorter than one block counts as not being a container.
  if (std::fread(header.data(), 1, header.size(), in) != header.size()) return kDecBadHeader;
  aes_dec_blk(header.data(), header.data(), ctx);
  // Only two fill bytes are compared. Any other header content decrypted with a wrong key is
  // rejected only if these two bytes differ.
  if (header[4] != kHeaderFill || header[5] != kHeaderFill) return kDecBadHeader;

  const auto length =
      static_cast<std::int32_t>(std::uint32_t{header[0]} | (std::uint32_t{header[1]} << 8) |
                                (std::uint32_t{header[2]} << 16) | (std::uint32_t{header[3]} << 24));
  // This is the size of the whole file, header block included. GetFileSize leaves the position
  // just after the header.
  const std::int64_t size = GetFileSize(in);
  if (size < 0) return kDecCannotOpen;
  if (size < length || size % static_cast<std::int64_t>(kAesBlockLen) != 0) return kDecBadSize;

  // Blocks are read and written through a fixed buffer: memory stays the same
  // for any file size, and stdio is not called once per 16 bytes.
  Block chain{};
  Block cipher;
  std::array<std::uint8_t, kStreamChunk> buf;
  for (std::int64_t remaining = length; remaining > 0;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
        kStreamChunk, (remaining + kBlockLen64 - 1) / kBlockLen64 * kBlockLen64));
    const std::size_t got = std::fread(buf.data(), 1, want, in);
    // A partial block left at the end of a short read is ignored.
    const std::size_t whole = got / kAesBlockLen * kAesBlockLen;
    std::size_t keep = 0;
    for (std::size_t off = 0; off < whole; off += kAesBlockLen) {
      std::copy_n(buf.data() + off, kAesBlockLen, cipher.begin());
      aes_dec_blk(cipher.data(), buf.data() + off, ctx);
      for (std::size_t i = 0; i < kAesBlockLen; ++i) buf[off + i] ^= chain[i];
      chain = cipher;
      keep += static_cast<std::size_t>(std::min<std::int64_t>(kBlockLen64, remaining));
      remaining -= kBlockLen64;
    }
    if (std::fwrite(buf.data(), 1, keep, out) != keep) return kDecCannotOpen;
    // When fewer bytes arrive than wanted, the blocks decrypted so far are written and flushed
    // before kDecShortBody is reported.
    if (got < want) return flushOutput(out) ? kDecShortBody : kDecCannotOpen;
  }
  return flushOutput(out) ? kDecOk : kDecCannotOpen;
}

std::int64_t TXAes::GetFileSize(std::FILE* file) {
  if (file == nullptr) return -1;
  const off_t here = ftello(file);
  // The stream is seeked to the end and back, so the result is the total size whatever the current
  // position. A stream that cannot seek gives -1.
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(file);
  if (fseeko(file, here, SEEK_SET) != 0) return -1;
  return end;
}

char* TXAes::HexToStr(std::span<const std::uint8_t> bytes, std::span<char> out) {
  if (out.size() < 2 * bytes.size() + 1) return nullptr;
  std::size_t pos = 0;
  for (const std::uint8_t b : bytes) {
    // The high nibble comes first, so 0x1A becomes "1A".
    out[pos++] = kHexDigits[b >> 4];
    out[pos++] = kHexDigits[b & 0x0F];
  }
  out[pos] = '\0';
  return out.data();
}

bool TXAes::StrToHex(std::string_view text, std::span<std::uint8_t> out) {
  const std::size_t digits = 2 * out.size();
  if (text.size() > digits) return false;
  const std::size_t pad = digits - text.size();
  // Positions left of the text read as virtual zeros. For example, "ABC" into two bytes has pad 1,
  // reads as "0ABC" and gives 0x0A, 0xBC.
  auto digitAt = [&](std::size_t i) { return i < pad ? 0 : HexDigitValue(text[i - pad]); };
  for (std::size_t i = 0; i < digits; ++i) {
    // Every digit is validated before any byte is written, which keeps out untouched on failure.
    if (digitAt(i) < 0) return false;
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(digitAt(2 * i) * 16 + digitAt(2 * i + 1));
  }
  return true;
}

}  // namespace quorvel
