// The component's SHA-256, which pins every file of a signed release and
// hashes each signed manifest pack, against the system's (BCrypt) over the
// same bytes in the same buffer size as a file is read.

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <string>

#include "foundation/base/handles.h"
#include "foundation/digests/sha256.h"
#include "tests/bench/bench_cases.h"
#include "tests/bench/bench_support.h"

namespace bench {
namespace {

constexpr std::size_t kHashedBytes = 200u * 1024 * 1024;
constexpr std::size_t kReadBytes = 1 << 16;  // what FileSha256 reads per call
constexpr int kRounds = 5;

}  // namespace

bool BenchSha256() {
  const std::string data = Filler(kHashedBytes);
  checksum::Sha256::Digest ours = {};
  checksum::Sha256::Digest system = {};
  handles::UniqueCryptAlgorithm algorithm;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    std::printf("BCrypt SHA-256 not available\n");
    return false;
  }
  const Comparison c = Compare(
      kHashedBytes, kRounds, [] {},
      [&] {
        checksum::Sha256 sha;
        for (std::size_t at = 0; at < data.size(); at += kReadBytes) sha.Update(data.data() + at, kReadBytes);
        ours = sha.Finish();
        return true;
      },
      [&] {
        handles::UniqueCryptHash hash;
        if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0))) return false;
        bool ok = true;
        for (std::size_t at = 0; ok && at < data.size(); at += kReadBytes) {
          ok = BCRYPT_SUCCESS(::BCryptHashData(
              hash.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + at)), kReadBytes, 0));
        }
        return ok &&
               BCRYPT_SUCCESS(::BCryptFinishHash(hash.get(), system.data(), static_cast<ULONG>(system.size()), 0));
      });
  if (ours != system) {
    std::printf("SHA-256 digests differ\n");
    return false;
  }
  return Report("file SHA-256", "system SHA-256 (BCrypt)", c, 0.8);
}

}  // namespace bench
