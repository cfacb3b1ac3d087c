#pragma once
// SHA256 of OpenSSL for the tests' comparisons, answered by Node's crypto
// module (see evp.h).

#include <cstddef>

#define SHA256_DIGEST_LENGTH 32

unsigned char* SHA256(const unsigned char* data, std::size_t count, unsigned char* digest);
