/*
 * Stands in for OpenSSL's SHA256 and AES EVP cipher calls by passing each to Node's crypto module
 * through EM_JS functions. A context holds only an integer handle into Module.nodeCiphers, where
 * node_cipher_new pushes each Node cipher object; padding, update and final look that object up by
 * the handle. The calls go in order: init, then padding if wanted, then update, then final, which
 * hands back the last bytes and clears the slot.
 */
#include <emscripten.h>

#include <cstring>

#include "openssl/evp.h"
#include "openssl/sha.h"

namespace {

// Indices 0 to 5 are what the EVP_aes_* functions below return. The key length comes from
// characters 4 to 6 of the name: "aes-192-cbc" gives 192 / 8 = 24 key bytes.
const EVP_CIPHER kCiphers[] = {{"aes-128-ecb"}, {"aes-192-ecb"}, {"aes-256-ecb"},
                               {"aes-128-cbc"}, {"aes-192-cbc"}, {"aes-256-cbc"}};

// The JavaScript inside these macros is no C++ for clang-format.
// clang-format off
// Keeps Node's cipher objects by handle; a key's length follows the name.
EM_JS(int, node_cipher_new, (const char* name, const unsigned char* key, const unsigned char* iv, int enc), {
  const crypto = require('crypto');
  const n = UTF8ToString(name);
  const keyLen = parseInt(n.substr(4, 3), 10) / 8;
  const k = Buffer.from(HEAPU8.slice(key, key + keyLen));
  const v = n.endsWith('ecb') ? null : Buffer.from(HEAPU8.slice(iv, iv + 16));
  const c = enc ? crypto.createCipheriv(n, k, v) : crypto.createDecipheriv(n, k, v);
  Module.nodeCiphers = Module.nodeCiphers || [null];
  Module.nodeCiphers.push(c);
  return Module.nodeCiphers.length - 1;
});

EM_JS(void, node_cipher_padding, (int handle, int padding), {
  Module.nodeCiphers[handle].setAutoPadding(!!padding);
});

// Returns the number of bytes written to out.
EM_JS(int, node_cipher_update, (int handle, unsigned char* out, const unsigned char* input, int inl), {
  const r = Module.nodeCiphers[handle].update(Buffer.from(HEAPU8.slice(input, input + inl)));
  HEAPU8.set(r, out);
  return r.length;
});

// After Node's final the cipher is spent, so its slot is set to null; a later EVP_CipherInit_ex
// pushes a new object and gets a new handle.
EM_JS(int, node_cipher_final, (int handle, unsigned char* out), {
  const r = Module.nodeCiphers[handle].final();
  HEAPU8.set(r, out);
  Module.nodeCiphers[handle] = null;
  return r.length;
});

EM_JS(void, node_sha256, (const unsigned char* data, int count, unsigned char* digest), {
  const h = require('crypto').createHash('sha256');
  h.update(Buffer.from(HEAPU8.slice(data, data + count)));
  HEAPU8.set(h.digest(), digest);
});
// clang-format on

}  // namespace

unsigned char* SHA256(const unsigned char* data, std::size_t count, unsigned char* digest) {
  // The count is narrowed to int to cross into JavaScript.
  node_sha256(data, static_cast<int>(count), digest);
  return digest;
}

const EVP_CIPHER* EVP_aes_128_ecb() { return &kCiphers[0]; }
const EVP_CIPHER* EVP_aes_192_ecb() { return &kCiphers[1]; }
const EVP_CIPHER* EVP_aes_256_ecb() { return &kCiphers[2]; }
const EVP_CIPHER* EVP_aes_128_cbc() { return &kCiphers[3]; }
const EVP_CIPHER* EVP_aes_192_cbc() { return &kCiphers[4]; }
const EVP_CIPHER* EVP_aes_256_cbc() { return &kCiphers[5]; }

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new() { return new EVP_CIPHER_CTX; }
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* ctx) { delete ctx; }

int EVP_CipherInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE*, const unsigned char* key,
                      const unsigned char* iv, int enc) {
  // Handles start at 1 because slot 0 of Module.nodeCiphers holds null. Every EVP call here
  // returns 1, OpenSSL's success value.
  ctx->handle = node_cipher_new(cipher->name, key, iv, enc);
  return 1;
}

int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX* ctx, int padding) {
  node_cipher_padding(ctx->handle, padding);
  return 1;
}

// Node may return fewer bytes than inl and hold a partial block back until final.
int EVP_CipherUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in,
                     int inl) {
  *outl = node_cipher_update(ctx->handle, out, in, inl);
  return 1;
}

int EVP_CipherFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl) {
  *outl = node_cipher_final(ctx->handle, out);
  return 1;
}
