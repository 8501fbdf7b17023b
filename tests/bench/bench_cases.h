#pragma once
// The measurements of the update run, each printing its line and answering
// whether it met its goal. folder is a scratch folder of the benchmark.

#include <string>

namespace bench {

// UpdateFromManifest of 200 files, 100 MB, against its bare parts: <= 1.3x.
bool BenchUpdateRun(const std::wstring& folder);

// FileCrcMatches over a 64 MB file against zlib's crc32 in memory: >= 0.8x.
bool BenchFileCrc(const std::wstring& folder);

// Parse and walk of a manifest of 10,000 library sections in <= 0.3 s, and
// of 100,000 in <= 12 times that.
bool BenchManifestWalk(const std::wstring& folder);

// The component's SHA-256 over 200 MB against the system's: >= 0.8x.
bool BenchSha256();

}  // namespace bench
