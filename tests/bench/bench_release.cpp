/*
 * Builds the generated files that a benchmark update run downloads, with the manifest naming them,
 * then checks and times that run. A size list goes into MakeRelease, which fills in contents,
 * packs and a map from URL path to pack; that map can be served as it is or laid out on disk by
 * WriteReleaseFiles. The manifest's URLs carry the server's address, so the address has to be
 * known before the release is made. TimingSink gathers timestamps while a run goes on, and Between
 * and SpreadOf turn times into figures afterwards.
 */
#include "tests/bench/bench_release.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/base/win_module.h"
#include "foundation/digests/crc32.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "tests/bench/bench_support.h"
#include "tests/support/temp_folder.h"
#include "transfer/zlib_api.h"

namespace bench {
namespace {

// Widens char by char without decoding, which holds for the ASCII names, paths and digits passed
// here.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// 200 sizes from smallest to largest adding up to total: one of each end,
// the others spread evenly over the logarithm in between in three runs of
// 66 steps of step, scaled to fit.
std::vector<std::size_t> SpreadSizes(std::size_t smallest, std::size_t largest, std::size_t total, double step) {
  constexpr int kFiles = 200;
  std::vector<double> weights;
  // With SmallFileSizes' step, ln(32)/65, a run climbs from 16 KB at step 0 to 512 KB at step 65,
  // before scaling.
  for (int i = 0; i < kFiles - 2; ++i) weights.push_back(std::exp(std::log(2.0 * smallest) + (i % 66) * step));
  double sum = 0;
  for (double w : weights) sum += w;
  // The subtraction is unsigned, so total has to exceed smallest plus largest.
  const double scale = static_cast<double>(total - smallest - largest) / sum;
  std::vector<std::size_t> sizes = {smallest, largest};
  std::size_t made = smallest + largest;
  for (double w : weights) {
    const std::size_t size =
        std::max<std::size_t>(smallest, std::min<std::size_t>(largest, static_cast<std::size_t>(w * scale)));
    sizes.push_back(size);
    made += size;
  }
  // Whatever rounding and the bounds left goes to the largest of the others.
  std::size_t& biggest = *std::max_element(sizes.begin() + 2, sizes.end());
  // Signed, since the bounds can push made past total: in the small set the scale is about 0.30,
  // so a 16 KB weight falls under 5 KB, is raised to 8 KB, and the biggest file has to shrink in
  // return.
  biggest = static_cast<std::size_t>(static_cast<long long>(biggest) + static_cast<long long>(total) -
                                     static_cast<long long>(made));
  return sizes;
}

}  // namespace

std::vector<std::size_t> EndToEndSizes() { return SpreadSizes(1024, 20u * 1024 * 1024, 100u * 1024 * 1024, 0.135); }

std::vector<std::size_t> SmallFileSizes() {
  return SpreadSizes(8 * 1024, 512 * 1024, 9u * 1024 * 1024, std::log(32.0) / 65);
}

bool MakeRelease(const std::vector<std::size_t>& sizes, const std::wstring& installFolder, const std::wstring& base,
                 BenchRelease* release) {
  WinMod::CWinModule zlib1;
  zlib1.Load(path::Join(folders::HostFolder(), L"zlib1.dll").c_str());
  const auto compress2 = zlib1.ProcAs<zlib::Compress2Fn>("compress2");
  if (compress2 == nullptr) return false;
  const auto pack = [&](const std::string& content) {
    // Data that does not shrink packs to slightly more than its own size, and even empty input
    // takes a few bytes.
    unsigned long size = static_cast<unsigned long>(content.size() + content.size() / 1000 + 64);
    std::string packed(size, '\0');
    // size goes in as the room there is and comes back as the packed length.
    compress2(reinterpret_cast<unsigned char*>(&packed[0]), &size,
              reinterpret_cast<const unsigned char*>(content.data()), static_cast<unsigned long>(content.size()), 6);
    packed.resize(size);
    return packed;
  };

  *release = BenchRelease();
  release->installFolder = installFolder;
  std::wstring libList, binList, sections;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    BenchFile file;
    char name[16];
    std::snprintf(name, sizeof(name), "f%03d.bin", static_cast<int>(i));
    file.name = Wide(name);
    // Even indexes are libraries, so of the two fixed ends the smallest file is a library and the
    // largest a program.
    file.library = i % 2 == 0;
    file.content = PackableContent(sizes[i], static_cast<std::uint32_t>(i + 1));
    file.pack = pack(file.content);
    release->contentBytes += file.content.size();
    release->packBytes += file.pack.size();
    // The key has to equal the path in the url entry below, or the server has no pack under the
    // address the manifest gives.
    release->bodies["/files/" + std::string(name) + ".pack"] = file.pack;
    std::wstring& list = file.library ? libList : binList;
    list += (list.empty() ? L"" : L",") + file.name;
    // crc and filesize both describe the unpacked content, not the pack.
    const std::string crc = checksum::Crc32Hex(checksum::Crc32(0, file.content.data(), file.content.size()));
    sections += L"[" + file.name + L"]\r\npath=" + path::Join(installFolder, file.library ? L"Lib" : L"Program") +
                L"\r\nurl=" + base + L"/files/" + file.name + L".pack\r\ncrc=" + Wide(crc) + L"\r\nver=1.0.0.1\r\n" +
                L"filesize=" + std::to_wstring(file.content.size()) + L"\r\n";
    release->files.push_back(std::move(file));
  }
  const std::wstring manifest =
      L"[main]\r\nmodule=bench\r\n[bench]\r\nlibfile=" + libList + L"\r\nbinfile=" + binList + L"\r\n" + sections;
  // Cuts each wide character to one byte, so installFolder and base have to be ASCII.
  release->manifestPack = pack(std::string(manifest.begin(), manifest.end()));
  release->bodies["/orbil/bench.pack"] = release->manifestPack;
  release->packBytes += release->manifestPack.size();
  return true;
}

// Goes by size alone; FileSize answers 0 for a missing file, which fails the check for any file
// that has content.
bool ReleaseInstalled(const BenchRelease& release) {
  for (const BenchFile& file : release.files) {
    const std::wstring folder = path::Join(release.installFolder, file.library ? L"Lib" : L"Program");
    if (FileSize(path::Join(folder, file.name)) != file.content.size()) return false;
  }
  return true;
}

bool WriteReleaseFiles(const BenchRelease& release, const std::wstring& folder) {
  for (const auto& body : release.bodies) {
    // Drops the leading slash, so "/files/f000.bin.pack" lands in files\f000.bin.pack below
    // folder.
    std::wstring relative = Wide(body.first.substr(1));
    std::replace(relative.begin(), relative.end(), L'/', L'\\');
    std::wstring place = path::Join(folder, relative);
    std::wstring parent = place;
    path::RemoveLastElement(parent);
    folders::CreateFolderTree(parent);
    if (!WriteWholeFile(place, body.second)) return false;
  }
  return true;
}

// Marks pile up from run to run until the caller clears them.
int __stdcall TimingSink::OnUpdateStatus(DWORD status, DWORD progress) {
  marks.push_back({status, progress, Now()});
  return 1;
}

// Answers 0 when either report never came. With (3, 10) at 1.0 s and (4, 40) at 3.5 s it gives
// 2.5.
double TimingSink::Between(DWORD status, DWORD progress, DWORD untilStatus, DWORD untilProgress) const {
  double from = -1;
  for (const Mark& mark : marks) {
    if (from < 0 && mark.status == status && mark.progress == progress) from = mark.at;
    if (from >= 0 && mark.status == untilStatus && mark.progress == untilProgress) return mark.at - from;
  }
  return 0;
}

// Takes a copy because it sorts. An odd count gives a median that is one of the values, which
// BenchUpdateRun relies on to find the median run; {1, 2, 3, 10} gives median 2.5 and noise 9 /
// 2.5 = 3.6.
Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  spread.median = values[values.size() / 2];
  if (values.size() % 2 == 0) spread.median = (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
  spread.noise = spread.median > 0 ? (values.back() - values.front()) / spread.median : 0;
  return spread;
}

}  // namespace bench
