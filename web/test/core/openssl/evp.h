#pragma once
// The few EVP calls the core's comparison tests make, answered by Node's
// crypto module, which is OpenSSL: the reference stays OpenSSL when the
// tests run as WebAssembly under Node, where no libcrypto can be linked.

#include <cstddef>

struct EVP_CIPHER {
  const char* name;  // Node's cipher name: "aes-128-ecb", ...
};

struct EVP_CIPHER_CTX {
  int handle = 0;  // the cipher object on the JavaScript side
};

using ENGINE = void;

const EVP_CIPHER* EVP_aes_128_ecb();
const EVP_CIPHER* EVP_aes_192_ecb();
const EVP_CIPHER* EVP_aes_256_ecb();
const EVP_CIPHER* EVP_aes_128_cbc();
const EVP_CIPHER* EVP_aes_192_cbc();
const EVP_CIPHER* EVP_aes_256_cbc();

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new();
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* ctx);
int EVP_CipherInit_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl,
                      const unsigned char* key, const unsigned char* iv, int enc);
int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX* ctx, int padding);
int EVP_CipherUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in,
                     int inl);
int EVP_CipherFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl);
