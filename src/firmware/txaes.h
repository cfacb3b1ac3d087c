#pragma once
// TXAes: AES blocks, CBC buffers and the firmware file container.
//
// Container: one header block (plaintext length L as signed 32-bit little
// endian, then twelve 'x' bytes) encrypted on its own, followed by the
// plaintext zero-filled to whole blocks and encrypted in CBC mode with an
// all-zero IV. Both parts use the same key.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

namespace quorvel {

class TXAes {
 public:
  // Shows a message to the user; the GUI supplies it. Text is UTF-8.
  using MessageBox = std::function<void(std::string_view text, std::string_view caption)>;

  static constexpr std::string_view kKeyLenMessage = "密钥长度只能为16，24，32";
  static constexpr std::string_view kKeyLenCaption = "Error";

  // Largest plaintext whose length the container header can carry.
  static constexpr std::int64_t kMaxPlainLength = INT32_MAX;

  // AESDecFile results.
  static constexpr int kDecOk = 1;
  static constexpr int kDecCannotOpen = 0;  // a file cannot be opened (or written)
  static constexpr int kDecBadHeader = -1;  // short file, or not written with this key
  static constexpr int kDecBadSize = -2;    // size not a multiple of 16, or below L
  static constexpr int kDecShortBody = -3;  // body ends before L bytes

  explicit TXAes(MessageBox messageBox = {});

  int KeyLen() const { return keyLen_; }
  // Accepts 16, 24 or 32; anything else keeps the current length and shows the
  // key-length message.
  void SetKeyLen(int keyLen);
  void SetMessageBox(MessageBox messageBox) { messageBox_ = std::move(messageBox); }

  // Every operation takes a key of at least KeyLen() bytes and uses the first
  // KeyLen() of them; a shorter key is refused like a failed operation.

  bool AESEncBlk(std::span<const std::uint8_t, 16> in, std::span<std::uint8_t, 16> out,
                 std::span<const std::uint8_t> key) const;
  bool AESDecBlk(std::span<const std::uint8_t, 16> in, std::span<std::uint8_t, 16> out,
                 std::span<const std::uint8_t> key) const;

  // CBC over whole blocks. False when the length is 0, not a multiple of 16,
  // above 32 bits or larger than out; nothing is written then. in and out may
  // be the same buffer; iv is not changed.
  bool AESEncBuf(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                 std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv) const;
  bool AESDecBuf(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                 std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv) const;

  // Writes a container of the input file. False when the input cannot be
  // opened or read, is larger than kMaxPlainLength (checked before the output
  // is touched), or the output cannot be created or written.
  bool AESEncFile(const char* inName, const char* outName, std::span<const std::uint8_t> key) const;

  // Reads a container into the output file; one of the kDec* results. The
  // output is created before anything is checked, so after -1/-2 it is empty
  // and after -3 it holds the blocks before the missing one.
  int AESDecFile(const char* inName, const char* outName, std::span<const std::uint8_t> key) const;

  // The same on streams the caller has opened (binary; in for reading, out for
  // writing) and closes. The output is flushed; a result of kDecCannotOpen or
  // false then means it could not be written (errno tells why).
  bool AESEncStream(std::FILE* in, std::FILE* out, std::span<const std::uint8_t> key) const;
  int AESDecStream(std::FILE* in, std::FILE* out, std::span<const std::uint8_t> key) const;

  // Size of an open file in bytes, position unchanged; -1 if it cannot be told.
  static std::int64_t GetFileSize(std::FILE* file);

  // Two upper-case hex digits per byte plus a terminating zero. out needs
  // 2 * bytes.size() + 1 characters; returns out.data(), or nullptr (nothing
  // written) when it is smaller.
  static char* HexToStr(std::span<const std::uint8_t> bytes, std::span<char> out);

  // Fills out from hex text right-aligned in 2 * out.size() digits (zeros on
  // the left). False, out untouched, for longer text or a non-hex character.
  static bool StrToHex(std::string_view text, std::span<std::uint8_t> out);

 private:
  bool keyUsable(std::span<const std::uint8_t> key) const;

  int keyLen_ = 16;
  MessageBox messageBox_;
};

}  // namespace quorvel
