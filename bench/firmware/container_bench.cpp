// Firmware container decryption, TXAes against OpenSSL's AES-128-CBC with its
// AES instructions switched off, reported as one ratio at the end of the run.
//
// OpenSSL reads OPENSSL_ia32cap once, while libcrypto is being loaded, so the
// program sets it and re-executes itself before anything else happens. A
// value already in the environment is kept (to compare other settings).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "firmware/firmware_key.h"
#include "firmware/txaes.h"

namespace {

// AES-NI (bit 57) and PCLMULQDQ (bit 33) off in the first word, VAES (bit 41)
// off in the second.
constexpr const char* kNoAesInstructions = "~0x200000200000000:~0x20000000000";

using Bytes = std::vector<std::uint8_t>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Frees its EVP context when the scope ends, so each early return below releases it.
struct CipherCtx {
  CipherCtx() : ctx(EVP_CIPHER_CTX_new()) {}
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
  EVP_CIPHER_CTX* ctx;
};

// The same container reader written with OpenSSL: header block on its own,
// then the body in CBC, streamed through a fixed buffer.
bool OpenSslDecryptContainer(const std::string& inName, const std::string& outName,
                             const quorvel::FirmwareKeyBytes& key) {
  File in(std::fopen(inName.c_str(), "rb"));
  File out(std::fopen(outName.c_str(), "w+b"));
  if (!in || !out) return false;
  std::array<std::uint8_t, 16> header{};
  // Twice the block size, because EVP_DecryptUpdate may write up to one block more than its input.
  std::array<std::uint8_t, 32> plainHeader{};
  if (std::fread(header.data(), 1, 16, in.get()) != 16) return false;
  int n = 0;
  {
    // The first 16 bytes form one block, decrypted alone in ECB with the same key. Its context is
    // freed at the closing brace.
    CipherCtx ecb;
    EVP_DecryptInit_ex(ecb.ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ecb.ctx, 0);
    EVP_DecryptUpdate(ecb.ctx, plainHeader.data(), &n, header.data(), 16);
  }
  // A header whose bytes 4 and 5 don't match is rejected.
  if (plainHeader[4] != 0x78 || plainHeader[5] != 0x78) return false;
  // Bytes 0 to 3 hold the plain length, little-endian, taken as a signed 32-bit value. With the
  // top bit set the length is negative, the loop is skipped and an empty output counts as success.
  std::int64_t remaining =
      static_cast<std::int32_t>(plainHeader[0] | (plainHeader[1] << 8) | (plainHeader[2] << 16) |
                                (static_cast<std::uint32_t>(plainHeader[3]) << 24));

  CipherCtx cbc;
  const std::array<std::uint8_t, 16> iv{};
  EVP_DecryptInit_ex(cbc.ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data());
  // With padding off, EVP hands back every decrypted block and never keeps the last one, so the
  // header length does the trimming instead.
  EVP_CIPHER_CTX_set_padding(cbc.ctx, 0);
  std::vector<std::uint8_t> cipher(64 * 1024);
  std::vector<std::uint8_t> plain(cipher.size() + 16);
  while (remaining > 0) {
    // Reads whole blocks only: remaining is rounded up to 16 and capped at the 64 KiB buffer. With
    // remaining 70000 the passes read 65536 and then 4464, and with remaining 10 one pass reads
    // 16.
    const std::size_t want =
        std::min<std::size_t>(cipher.size(), static_cast<std::size_t>((remaining + 15) / 16 * 16));
    if (std::fread(cipher.data(), 1, want, in.get()) != want) return false;
    EVP_DecryptUpdate(cbc.ctx, plain.data(), &n, cipher.data(), static_cast<int>(want));
    // Trims the last block to the header length, so 16 decrypted bytes against remaining 10 keep
    // 10.
    const auto keep = static_cast<std::size_t>(std::min<std::int64_t>(n, remaining));
    if (std::fwrite(plain.data(), 1, keep, out.get()) != keep) return false;
    // Lowered by the bytes read, not the bytes written, so the last pass leaves remaining at or
    // below zero.
    remaining -= static_cast<std::int64_t>(want);
  }
  return true;
}

// Shared by all four benchmarks. An empty dir means MakeSetup failed.
struct Setup {
  std::filesystem::path dir;
  std::string container;
  std::string output;
  std::int64_t plainLength = 0;
  quorvel::FirmwareKeyBytes key = quorvel::FirmwareKey();
};

Setup MakeSetup(std::size_t plainLength) {
  Setup s;
  const char* base = std::getenv("TMPDIR");
  // mkdtemp fills in the XXXXXX in place, so pattern becomes the folder's path.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvel-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return s;
  s.dir = pattern;
  const std::string plain = (s.dir / "plain.txt").string();
  s.container = (s.dir / "fw.sfw").string();
  s.output = (s.dir / "out.txt").string();
  s.plainLength = static_cast<std::int64_t>(plainLength);
  // The fixed seed means every run encrypts the same pseudo-random bytes.
  std::mt19937 gen(1);
  std::string text(plainLength, '\0');
  for (auto& c : text) c = static_cast<char>(gen());
  std::ofstream(plain, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  quorvel::TXAes aes;
  // TXAes writes the container, and both container benchmarks then decrypt it to the same output
  // path.
  aes.AESEncFile(plain.c_str(), s.container.c_str(), s.key);
  return s;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps each benchmark's bytes_per_second by function name, taken only from iteration runs so
  // aggregate rows don't replace it, then prints as usual.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end() && run.run_type == Run::RT_Iteration) {
        rates_[run.run_name.function_name] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatio(std::ostream& out, const char* what, const std::string& ours,
                  const std::string& theirs) const {
    const auto a = rates_.find(ours);
    const auto b = rates_.find(theirs);
    // Prints nothing if either rate is missing or the second is not positive, which also keeps the
    // division off zero.
    if (a == rates_.end() || b == rates_.end() || b->second <= 0) return;
    out << what << ": TXAes " << a->second / 1e6 << " MB/s, OpenSSL " << b->second / 1e6
        << " MB/s, ratio " << a->second / b->second << "\n";
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  // OpenSSL reads the variable while libcrypto loads, so it must be in the environment when the
  // process starts. setenv followed by execv of this binary with the same arguments starts the
  // program over with it. execv only returns on failure.
  if (std::getenv("OPENSSL_ia32cap") == nullptr) {
    ::setenv("OPENSSL_ia32cap", kNoAesInstructions, 1);
    ::execv("/proc/self/exe", argv);
    std::perror("re-executing with OPENSSL_ia32cap set");
    return 1;
  }
  benchmark::Initialize(&argc, argv);

  const Setup setup = MakeSetup(1 << 20);
  if (setup.dir.empty()) {
    std::perror("creating the benchmark folder");
    return 1;
  }

  benchmark::RegisterBenchmark("ContainerDecrypt_TXAes", [&](benchmark::State& state) {
    quorvel::TXAes aes;
    for (auto _ : state) {
      const int result = aes.AESDecFile(setup.container.c_str(), setup.output.c_str(), setup.key);
      if (result != quorvel::TXAes::kDecOk) state.SkipWithError("AESDecFile failed");
    }
    // Counts plain bytes per pass, so both container readers report in the same unit.
    state.SetBytesProcessed(state.iterations() * setup.plainLength);
  });
  benchmark::RegisterBenchmark("ContainerDecrypt_OpenSSL", [&](benchmark::State& state) {
    for (auto _ : state) {
      if (!OpenSslDecryptContainer(setup.container, setup.output, setup.key)) {
        state.SkipWithError("OpenSSL container reader failed");
      }
    }
    state.SetBytesProcessed(state.iterations() * setup.plainLength);
  });

  // The cipher alone, in memory, for telling file handling from block speed.
  const Bytes buffer(64 * 1024, 0x5A);
  benchmark::RegisterBenchmark("CbcDecrypt64K_TXAes", [&](benchmark::State& state) {
    quorvel::TXAes aes;
    Bytes out(buffer.size());
    const std::array<std::uint8_t, 16> iv{};
    for (auto _ : state) {
      aes.AESDecBuf(buffer, out, setup.key, iv);
      benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
  });
  benchmark::RegisterBenchmark("CbcDecrypt64K_OpenSSL", [&](benchmark::State& state) {
    // One spare block, because EVP_DecryptUpdate may write that much past its input.
    Bytes out(buffer.size() + 16);
    const std::array<std::uint8_t, 16> iv{};
    CipherCtx cbc;
    for (auto _ : state) {
      int n = 0;
      // Re-initialised on every pass so each decryption starts from the zero IV instead of
      // chaining on from the last one.
      EVP_DecryptInit_ex(cbc.ctx, EVP_aes_128_cbc(), nullptr, setup.key.data(), iv.data());
      EVP_CIPHER_CTX_set_padding(cbc.ctx, 0);
      EVP_DecryptUpdate(cbc.ctx, out.data(), &n, buffer.data(), static_cast<int>(buffer.size()));
      benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
  });

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Never null here: it was either set already or set before the re-execution.
  std::cout << "\nOPENSSL_ia32cap=" << std::getenv("OPENSSL_ia32cap") << "\n";
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
  // OpenSSL is always optimised; this side then is not comparable.
  std::cout << "warning: built without optimisation or with sanitizers; configure a Release\n"
               "build without QUORVEL_SANITIZE for a meaningful ratio\n";
#endif
  reporter.PrintRatio(std::cout, "container decryption (1 MiB file)", "ContainerDecrypt_TXAes",
                      "ContainerDecrypt_OpenSSL");
  reporter.PrintRatio(std::cout, "CBC decryption (64 KiB buffer)", "CbcDecrypt64K_TXAes",
                      "CbcDecrypt64K_OpenSSL");

  std::error_code ec;
  // The error_code overload reports a failed removal instead of throwing.
  std::filesystem::remove_all(setup.dir, ec);
  return 0;
}
