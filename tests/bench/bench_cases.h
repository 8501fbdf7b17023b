#pragma once
// The measurements of the update run, each printing its line and answering
// whether it met its goal. folder is a scratch folder of the benchmark.

#include <string>

#include "tests/bench/link_server.h"

namespace bench {

// Update runs over a link of shape against the link's own limit, over http
// (with the download cut at 60%), or over https (needs run_bench.sh's TLS
// server): <= 1.1x, <= 1.2x, and the cut's bytes <= 1.1x its pack.
bool BenchLink(const std::wstring& folder, const LinkShape& shape, bool https);

// UpdateFromManifest of 200 files, 100 MB, against its bare parts, the
// median of five: <= 1.3x.
bool BenchUpdateRun(const std::wstring& folder);

// FileCrcMatches over a 64 MB file against zlib's crc32 in memory: >= 0.8x.
bool BenchFileCrc(const std::wstring& folder);

// Parse and walk of a manifest of 10,000 library sections in <= 0.3 s, and
// of 100,000 in <= 12 times that.
bool BenchManifestWalk(const std::wstring& folder);

// The component's SHA-256 over 200 MB against the system's: >= 0.8x.
bool BenchSha256();

}  // namespace bench
