/*
 * Implements AES key expansion and single-block encryption and decryption with lookup tables built
 * at compile time from GF(2^8) arithmetic. A caller expands a key into an aes_ctx with aes_enc_key
 * or aes_dec_key, then passes it to the matching block function, which refuses a context of the
 * other or no direction. Each round merges SubBytes, ShiftRows and MixColumns into four table
 * lookups per column; decryption uses round keys prepared for the equivalent inverse cipher.
 */
#include "firmware/aes.h"

#include <utility>

namespace quorvel {
namespace {

// Tables are computed at compile time from the field arithmetic, so there is no
// hand-copied constant to get wrong and nothing to initialise at run time.

constexpr std::uint8_t xtime(std::uint8_t x) {
  // Shifts left and, when the top bit falls out, reduces through 0x1b; 0x80 gives 0x00 ^ 0x1b =
  // 0x1b.
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

constexpr std::uint8_t gmul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t p = 0;
  // Shift-and-add: each set bit of b adds the matching doubling of a, and b empties after at most
  // eight passes.
  while (b != 0) {
    if (b & 1) p ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return p;
}

constexpr std::uint8_t ginv(std::uint8_t x) {
  // x^254 is the multiplicative inverse in GF(2^8); 0 maps to 0.
  std::uint8_t result = 1;
  std::uint8_t base = x;
  // Square-and-multiply over the bits of 254, lowest first.
  for (int e = 254; e != 0; e >>= 1) {
    if (e & 1) result = gmul(result, base);
    base = gmul(base, base);
  }
  return x == 0 ? 0 : result;
}

constexpr std::uint8_t rotl8(std::uint8_t x, int s) {
  return static_cast<std::uint8_t>((x << s) | (x >> (8 - s)));
}

struct Tables {
  std::array<std::uint8_t, 256> sbox{};
  std::array<std::uint8_t, 256> inv{};
  // te[r] and td[r] hold one column word rotated right by 8r bits, so each byte position has its
  // own table.
  std::array<std::array<std::uint32_t, 256>, 4> te{};
  std::array<std::array<std::uint32_t, 256>, 4> td{};
};

constexpr std::uint32_t word(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return (std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d;
}

constexpr std::uint32_t rotr32(std::uint32_t x, int s) { return (x >> s) | (x << (32 - s)); }

constexpr Tables makeTables() {
  Tables t;
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t b = ginv(static_cast<std::uint8_t>(i));
    // The affine step: the inverse XORed with its rotations by 1 to 4 bits and 0x63, so input 0,
    // whose inverse is taken as 0, maps to 0x63.
    const auto s =
        static_cast<std::uint8_t>(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
    t.sbox[static_cast<std::size_t>(i)] = s;
    t.inv[s] = static_cast<std::uint8_t>(i);
  }
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint8_t s = t.sbox[i];
    const std::uint8_t si = t.inv[i];
    // MixColumns of byte s, coefficients 2, 1, 1, 3 top to bottom; the decryption word applies 14,
    // 9, 13, 11 to the inverse S-box value.
    const std::uint32_t e = word(gmul(s, 2), s, s, gmul(s, 3));
    const std::uint32_t d = word(gmul(si, 14), gmul(si, 9), gmul(si, 13), gmul(si, 11));
    for (int r = 0; r < 4; ++r) {
      t.te[static_cast<std::size_t>(r)][i] = r == 0 ? e : rotr32(e, 8 * r);
      t.td[static_cast<std::size_t>(r)][i] = r == 0 ? d : rotr32(d, 8 * r);
    }
  }
  return t;
}

constexpr Tables kT = makeTables();
constexpr auto& Te0 = kT.te[0];
constexpr auto& Te1 = kT.te[1];
constexpr auto& Te2 = kT.te[2];
constexpr auto& Te3 = kT.te[3];
constexpr auto& Td0 = kT.td[0];
constexpr auto& Td1 = kT.td[1];
constexpr auto& Td2 = kT.td[2];
constexpr auto& Td3 = kT.td[3];
constexpr auto& S = kT.sbox;
constexpr auto& Si = kT.inv;

static_assert(S[0x00] == 0x63 && S[0x53] == 0xed && Si[0x63] == 0x00);

inline std::uint32_t load32(const std::uint8_t* p) { return word(p[0], p[1], p[2], p[3]); }

inline void store32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

inline std::uint8_t b0(std::uint32_t x) { return static_cast<std::uint8_t>(x >> 24); }
inline std::uint8_t b1(std::uint32_t x) { return static_cast<std::uint8_t>(x >> 16); }
inline std::uint8_t b2(std::uint32_t x) { return static_cast<std::uint8_t>(x >> 8); }
inline std::uint8_t b3(std::uint32_t x) { return static_cast<std::uint8_t>(x); }

inline std::uint32_t subWord(std::uint32_t w) { return word(S[b0(w)], S[b1(w)], S[b2(w)], S[b3(w)]); }

bool expand(std::span<const std::uint8_t> key, aes_ctx& ctx) {
  // Cleared first, so a rejected length leaves direction none and both block functions refuse the
  // context.
  ctx = aes_ctx{};
  const std::size_t nk = key.size() / 4;
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) return false;
  // Keys of 16, 24 and 32 bytes give nk 4, 6 and 8, hence 10, 12 and 14 rounds and 44, 52 and 60
  // round-key words; 60 fills rk exactly.
  ctx.rounds = static_cast<int>(nk) + 6;
  const std::size_t total = 4 * (static_cast<std::size_t>(ctx.rounds) + 1);
  for (std::size_t i = 0; i < nk; ++i) ctx.rk[i] = load32(key.data() + 4 * i);
  std::uint8_t rcon = 1;
  for (std::size_t i = nk; i < total; ++i) {
    std::uint32_t temp = ctx.rk[i - 1];
    if (i % nk == 0) {
      // Rotating right by 24 moves the top byte to the bottom; rcon doubles per use, 0x01 up to
      // 0x80, and then wraps to 0x1b.
      temp = subWord(rotr32(temp, 24)) ^ (std::uint32_t{rcon} << 24);
      rcon = xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      temp = subWord(temp);
    }
    ctx.rk[i] = ctx.rk[i - nk] ^ temp;
  }
  return true;
}

}  // namespace

bool aes_enc_key(std::span<const std::uint8_t> key, aes_ctx& ctx) {
  if (!expand(key, ctx)) return false;
  ctx.direction = aes_dir::encrypt;
  return true;
}

bool aes_dec_key(std::span<const std::uint8_t> key, aes_ctx& ctx) {
  if (!expand(key, ctx)) return false;
  // Equivalent inverse cipher: round keys in reverse order, the inner ones
  // passed through InvMixColumns so decryption can use the Td tables.
  const auto n = static_cast<std::size_t>(ctx.rounds);
  // Swaps whole groups of four words end for end until they meet; with 10 rounds, groups 0 and 10
  // swap, and so on up to 4 and 6, while group 5 stays.
  for (std::size_t i = 0, j = 4 * n; i < j; i += 4, j -= 4) {
    for (std::size_t k = 0; k < 4; ++k) std::swap(ctx.rk[i + k], ctx.rk[j + k]);
  }
  for (std::size_t i = 4; i < 4 * n; ++i) {
    const std::uint32_t w = ctx.rk[i];
    // Looking up Td through S cancels the inverse S-box inside Td, leaving InvMixColumns of the
    // key word; the first and last groups are skipped because no mixing applies to them.
    ctx.rk[i] = Td0[S[b0(w)]] ^ Td1[S[b1(w)]] ^ Td2[S[b2(w)]] ^ Td3[S[b3(w)]];
  }
  ctx.direction = aes_dir::decrypt;
  return true;
}

bool aes_enc_blk(const std::uint8_t* in, std::uint8_t* out, const aes_ctx& ctx) {
  if (ctx.direction != aes_dir::encrypt) return false;
  const std::uint32_t* rk = ctx.rk.data();
  // All 16 input bytes are read into s0-s3 before any store, which is what lets in and out share a
  // buffer.
  std::uint32_t s0 = load32(in) ^ rk[0];
  std::uint32_t s1 = load32(in + 4) ^ rk[1];
  std::uint32_t s2 = load32(in + 8) ^ rk[2];
  std::uint32_t s3 = load32(in + 12) ^ rk[3];
  for (int r = 1; r < ctx.rounds; ++r) {
    rk += 4;
    // Column c takes row r from column c + r, which is ShiftRows; each lookup also applies
    // SubBytes and that row's share of MixColumns.
    const std::uint32_t t0 = Te0[b0(s0)] ^ Te1[b1(s1)] ^ Te2[b2(s2)] ^ Te3[b3(s3)] ^ rk[0];
    const std::uint32_t t1 = Te0[b0(s1)] ^ Te1[b1(s2)] ^ Te2[b2(s3)] ^ Te3[b3(s0)] ^ rk[1];
    const std::uint32_t t2 = Te0[b0(s2)] ^ Te1[b1(s3)] ^ Te2[b2(s0)] ^ Te3[b3(s1)] ^ rk[2];
    const std::uint32_t t3 = Te0[b0(s3)] ^ Te1[b1(s0)] ^ Te2[b2(s1)] ^ Te3[b3(s2)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  store32(out, word(S[b0(s0)], S[b1(s1)], S[b2(s2)], S[b3(s3)]) ^ rk[0]);
  store32(out + 4, word(S[b0(s1)], S[b1(s2)], S[b2(s3)], S[b3(s0)]) ^ rk[1]);
  store32(out + 8, word(S[b0(s2)], S[b1(s3)], S[b2(s0)], S[b3(s1)]) ^ rk[2]);
  store32(out + 12, word(S[b0(s3)], S[b1(s0)], S[b2(s1)], S[b3(s2)]) ^ rk[3]);
  return true;
}

bool aes_dec_blk(const std::uint8_t* in, std::uint8_t* out, const aes_ctx& ctx) {
  if (ctx.direction != aes_dir::decrypt) return false;
  const std::uint32_t* rk = ctx.rk.data();
  std::uint32_t s0 = load32(in) ^ rk[0];
  std::uint32_t s1 = load32(in + 4) ^ rk[1];
  std::uint32_t s2 = load32(in + 8) ^ rk[2];
  std::uint32_t s3 = load32(in + 12) ^ rk[3];
  for (int r = 1; r < ctx.rounds; ++r) {
    rk += 4;
    // Row r now comes from column c - r, undoing ShiftRows; t0 reads its second byte from s3.
    const std::uint32_t t0 = Td0[b0(s0)] ^ Td1[b1(s3)] ^ Td2[b2(s2)] ^ Td3[b3(s1)] ^ rk[0];
    const std::uint32_t t1 = Td0[b0(s1)] ^ Td1[b1(s0)] ^ Td2[b2(s3)] ^ Td3[b3(s2)] ^ rk[1];
    const std::uint32_t t2 = Td0[b0(s2)] ^ Td1[b1(s1)] ^ Td2[b2(s0)] ^ Td3[b3(s3)] ^ rk[2];
    const std::uint32_t t3 = Td0[b0(s3)] ^ Td1[b1(s2)] ^ Td2[b2(s1)] ^ Td3[b3(s0)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  store32(out, word(Si[b0(s0)], Si[b1(s3)], Si[b2(s2)], Si[b3(s1)]) ^ rk[0]);
  store32(out + 4, word(Si[b0(s1)], Si[b1(s0)], Si[b2(s3)], Si[b3(s2)]) ^ rk[1]);
  store32(out + 8, word(Si[b0(s2)], Si[b1(s1)], Si[b2(s0)], Si[b3(s3)]) ^ rk[2]);
  store32(out + 12, word(Si[b0(s3)], Si[b1(s2)], Si[b2(s1)], Si[b3(s0)]) ^ rk[3]);
  return true;
}

}  // namespace quorvel
