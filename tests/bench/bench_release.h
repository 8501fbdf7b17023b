#pragma once
// The releases the benchmark's update runs fetch: files of given sizes
// (text-like content, every other one a library file), each packed, and a
// manifest naming them at a server's address, packed as well; and one run
// of the component against such a server, timed by stage.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "orbilupd.h"
#include "tests/support/null_update_sink.h"

namespace bench {

struct BenchFile {
  std::wstring name;  // f000.bin
  bool library = false;
  std::string content;
  std::string pack;
};

struct BenchRelease {
  std::vector<BenchFile> files;
  std::size_t contentBytes = 0;
  std::size_t packBytes = 0;  // the files' packs and the manifest's
  std::wstring installFolder;
  std::string manifestPack;
  // Every pack by the path the server serves it under.
  std::map<std::string, std::string> bodies;

  // Requests a run makes: the manifest and each file.
  int Requests() const { return static_cast<int>(files.size()) + 1; }
  // The manifest's URL at base ("http://127.0.0.1:8080").
  static std::wstring ManifestUrl(const std::wstring& base) { return base + L"/orbil/bench.pack"; }
};

// The end-to-end set: 200 files from 1 KB to 20 MB, 100 MB in all.
std::vector<std::size_t> EndToEndSizes();
// The set of small files: 200 files from 8 KB to 512 KB, 9 MB in all.
std::vector<std::size_t> SmallFileSizes();

// The files of the sizes, installed into installFolder\Lib and \Program,
// served at base. False when zlib1.dll cannot pack.
bool MakeRelease(const std::vector<std::size_t>& sizes, const std::wstring& installFolder, const std::wstring& base,
                 BenchRelease* release);

// Whether every file of the release lies installed, whole.
bool ReleaseInstalled(const BenchRelease& release);

// Writes every pack below folder as the server's paths name them.
bool WriteReleaseFiles(const BenchRelease& release, const std::wstring& folder);

// Goes on at every report, and notes when each stage's status came, so the
// run's time can be told by stage.
class TimingSink : public testsupport::NullUpdateSink {
 public:
  int __stdcall OnUpdateStatus(DWORD status, DWORD progress) override;
  void __stdcall OnUpdateError(DWORD, HRESULT code, const wchar_t*) override { errors += code != 0 ? 1 : 0; }
  int errors = 0;
  struct Mark {
    DWORD status;
    DWORD progress;
    double at;
  };
  std::vector<Mark> marks;

  // Seconds from the first report of (status, progress) to the next report
  // of (untilStatus, untilProgress).
  double Between(DWORD status, DWORD progress, DWORD untilStatus, DWORD untilProgress) const;
};

// The median of the values, and how far they lie apart (max - min) / median.
struct Spread {
  double median = 0;
  double noise = 0;
};
Spread SpreadOf(std::vector<double> values);

}  // namespace bench
