// The parse and walk of a large manifest: 10,000 library sections, and
// 100,000 to see that the time grows with the manifest and no faster.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/files/path_string.h"
#include "manifest/manifest_parse.h"
#include "manifest/parse_result.h"
#include "tests/bench/bench_cases.h"
#include "tests/bench/bench_support.h"

namespace bench {
namespace {

// A module naming count library sections, each a full library newer than
// the (absent) installed one, so the walk takes every one.
std::string LibraryManifest(std::size_t count, const std::wstring& libFolder) {
  const std::string folder(libFolder.begin(), libFolder.end());
  std::string list;
  std::string sections;
  list.reserve(count * 12);
  sections.reserve(count * 160);
  char name[16];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof(name), "l%06u.dat", static_cast<unsigned>(i));
    if (i > 0) list += ',';
    list += name;
    sections += std::string("[") + name + "]\r\npath=" + folder + "\r\nurl=http://files.orbil.com/lib/" + name +
                ".pack\r\ncrc=89abcdef\r\nver=2.0.0.1\r\nfilesize=4096\r\n";
  }
  return "[main]\r\nmodule=libs\r\n[libs]\r\nlibfile=" + list + "\r\n" + sections;
}

// Best seconds of rounds parse-and-walks of the file; 0 when a walk missed
// sections.
double TimeWalk(const std::wstring& path, std::size_t count, int rounds) {
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) {
    manifest::ParseResult result;
    const double start = Now();
    manifest::ParseManifest(path, result);
    best = std::min(best, Now() - start);
    if (result.libFiles.Count() != count) return 0;
  }
  return best;
}

}  // namespace

bool BenchManifestWalk(const std::wstring& folder) {
  const std::wstring libFolder = path::Join(folder, L"Lib");
  const std::wstring small = path::Join(folder, L"walk10k.ini");
  const std::wstring large = path::Join(folder, L"walk100k.ini");
  if (!WriteWholeFile(small, LibraryManifest(10000, libFolder)) ||
      !WriteWholeFile(large, LibraryManifest(100000, libFolder))) {
    return false;
  }
  const double tenThousand = TimeWalk(small, 10000, 5);
  const double hundredThousand = TimeWalk(large, 100000, 2);
  ::DeleteFileW(small.c_str());
  ::DeleteFileW(large.c_str());
  if (tenThousand == 0 || hundredThousand == 0) {
    std::printf("  manifest walk missed sections\n");
    return false;
  }
  const double growth = hundredThousand / tenThousand;
  const bool fast = tenThousand <= 0.3;
  const bool linear = growth <= 12.0;
  std::printf("manifest walk, 10,000 libraries  %7.3f s (needs <= 0.300 s) %s | 100,000 libraries %7.3f s, "
              "%.1fx (needs <= 12.0x) %s\n",
              tenThousand, fast ? "ok" : "TOO SLOW", hundredThousand, growth, linear ? "ok" : "TOO SLOW");
  return fast && linear;
}

}  // namespace bench
