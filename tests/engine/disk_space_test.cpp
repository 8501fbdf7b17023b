// Room on the disks before the first byte: a run sums what it will write on
// each volume (downloads and backups in the work folder, new files copied
// to another volume) and, short of room on any, downloads nothing and
// fails once with ERROR_DISK_FULL and the volume's path. The volumes and
// their free space are a double's here (tests/transfer/full_disk and
// full_disk_run_test.cpp fill a real file system); the files are real.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/disk_space.h"
#include "engine/update_run.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::CrcOf;
using enginetest::RunFixture;
using manifesttest::LibraryFile;

// The test's folder is on two volumes: the installation ("bin", "lib") on
// P:\, the rest (downloads, backups) on W:\; or all of it on C:\.
class TwoVolumes final : public engine::IVolumeSpace {
 public:
  TwoVolumes(std::wstring root, bool shared) : root_(std::move(root)), shared_(shared) {}
  std::map<std::wstring, std::uint64_t> free;

  std::wstring VolumeOf(const std::wstring& path) override {
    if (shared_) return L"C:\\";
    for (const wchar_t* installed : {L"\\bin", L"\\lib"}) {
      const std::wstring folder = root_ + installed;
      if (path.compare(0, folder.size(), folder) == 0) return L"P:\\";
    }
    return L"W:\\";
  }
  bool FreeBytes(const std::wstring& folder, std::uint64_t* bytes) override {
    const auto found = free.find(VolumeOf(folder + L"\\x"));
    if (found == free.end()) return false;
    *bytes = found->second;
    return true;
  }

 private:
  std::wstring root_;
  bool shared_;
};

struct RoomCase {
  const char* name;
  bool shared;
  bool downloadedBefore;  // the new files lie current at their download places already
  // Free space as what the run needs there plus this (negative: short).
  long long workMargin;
  long long programMargin;  // unused when shared
  const wchar_t* lacking;   // the volume reported, or null: the run completes
};

class DiskSpaceBeforeTheFirstByte : public RunFixture, public ::testing::WithParamInterface<RoomCase> {
 protected:
  DiskSpaceBeforeTheFirstByte()
      : oldLib_(LibraryFile(1, 0, 0, 0, 3000)),
        newLib_(LibraryFile(2, 0, 0, 0, 9000)),
        oldApp_(enginetest::Versioned(L"ver_1_2_3_4.dll")),
        newApp_(enginetest::Versioned(L"ver_2_0_0_0.dll") + std::string(5000, 'n')),
        newTool_(enginetest::Versioned(L"ver_2_0_0_0.dll") + std::string(7000, 't')),
        volumes_(Dir(), GetParam().shared) {
    engine::SetVolumeSpaceForTest(&volumes_);
  }
  ~DiskSpaceBeforeTheFirstByte() override { engine::SetVolumeSpaceForTest(nullptr); }

  std::wstring Manifest() const {
    const auto section = [](const wchar_t* name, const wchar_t* folder, const std::string& content) {
      return std::wstring(L"[") + name + L"]\r\npath={dir}\\" + folder + L"\r\nurl={url}/files/" + name +
             L".pack\r\nver=2.0.0.0\r\ncrc=" + CrcOf(content) + L"\r\nfilesize=" + std::to_wstring(content.size()) +
             L"\r\n";
    };
    return L"[main]\r\nmodule=e20room\r\n[e20room]\r\nlibfile=e20.lib\r\nbinfile=e20app.dll,e20tool.exe\r\n" +
           section(L"e20.lib", L"lib", newLib_) + section(L"e20app.dll", L"bin", newApp_) +
           section(L"e20tool.exe", L"bin", newTool_);
  }

  const std::string oldLib_, newLib_, oldApp_, newApp_, newTool_;
  TwoVolumes volumes_;
};

TEST_P(DiskSpaceBeforeTheFirstByte, ARunShortOfRoomOnAVolumeDownloadsNothing) {
  const RoomCase& c = GetParam();
  Put(L"lib\\e20.lib", oldLib_);
  Put(L"bin\\e20app.dll", oldApp_);  // e20tool.exe is new to the installation
  ServeManifest(Manifest());
  server_.Route("/files/e20.lib.pack", testhttp::Response::Ok(enginetest::Packed(newLib_)));
  server_.Route("/files/e20app.dll.pack", testhttp::Response::Ok(enginetest::Packed(newApp_)));
  server_.Route("/files/e20tool.exe.pack", testhttp::Response::Ok(enginetest::Packed(newTool_)));
  if (c.downloadedBefore) {
    Put(L"download\\e20room\\e20.lib", newLib_);
    Put(L"download\\e20room\\e20app.dll", newApp_);
    Put(L"download\\e20room\\e20tool.exe", newTool_);
  }

  // What the run writes: the files it fetches, the backups of the two it
  // replaces, and, where the installation lies on a volume of its own,
  // the new files copied there (renamed on the same volume, they take no
  // room more).
  const std::uint64_t fetched = c.downloadedBefore ? 0 : newLib_.size() + newApp_.size() + newTool_.size();
  const std::uint64_t backups = oldLib_.size() + oldApp_.size();
  const std::uint64_t copied = newLib_.size() + newApp_.size() + newTool_.size();
  if (c.shared) {
    volumes_.free[L"C:\\"] = fetched + backups + c.workMargin;
  } else {
    volumes_.free[L"W:\\"] = fetched + backups + c.workMargin;
    volumes_.free[L"P:\\"] = copied + c.programMargin;
  }
  enginetest::RecordingDetails details;
  run_.details = &details;
  const HRESULT hr = engine::RunUpdate(run_);

  std::vector<std::string> fileRequests;
  for (const testhttp::Request& request : server_.Requests()) {
    if (request.path.compare(0, 7, "/files/") == 0) fileRequests.push_back(request.path);
  }
  if (c.lacking == nullptr) {
    EXPECT_HR(S_OK, hr);
    EXPECT_TRUE(callback_.Only("error ").empty());
    EXPECT_EQ(newLib_, Read(L"lib\\e20.lib"));
    EXPECT_EQ(newTool_, Read(L"bin\\e20tool.exe"));
    EXPECT_EQ(c.downloadedBefore ? 0u : 3u, fileRequests.size());
    return;
  }
  const HRESULT diskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  EXPECT_HR(diskFull, hr);
  EXPECT_EQ((std::vector<std::string>{"error 3 " + enginetest::Hex(diskFull) + " " + enginetest::Narrow(c.lacking)}),
            callback_.Only("error "));
  EXPECT_TRUE(fileRequests.empty()) << fileRequests.size() << " files fetched, the first " << fileRequests[0];
  EXPECT_EQ(oldLib_, Read(L"lib\\e20.lib"));
  EXPECT_EQ(oldApp_, Read(L"bin\\e20app.dll"));
  EXPECT_FALSE(Exists(L"bin\\e20tool.exe"));
  EXPECT_EQ(std::wstring(c.lacking), run_.diskShortfall.volume);
  EXPECT_LT(run_.diskShortfall.free, run_.diskShortfall.needed);
  // The host hears how much the volume lacks, once, before the failure.
  EXPECT_EQ((std::vector<std::string>{"short " + enginetest::Narrow(c.lacking) + " " +
                                      std::to_string(run_.diskShortfall.needed) + " " +
                                      std::to_string(run_.diskShortfall.free)}),
            details.calls);
  EXPECT_EQ(run_.diskShortfall.free + 1, run_.diskShortfall.needed);  // one byte short
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiskSpaceBeforeTheFirstByte,
    ::testing::Values(RoomCase{"RoomOnBoth", false, false, 0, 0, nullptr},
                      RoomCase{"WorkVolumeOneByteShort", false, false, -1, 0, L"W:\\"},
                      RoomCase{"ProgramVolumeOneByteShort", false, false, 0, -1, L"P:\\"},
                      // A volume that holds every place counts once, with all
                      // of them: the downloads, the backups, and no copies.
                      RoomCase{"OneVolumeForAllWithRoom", true, false, 0, 0, nullptr},
                      RoomCase{"OneVolumeForAllOneByteShort", true, false, -1, 0, L"C:\\"},
                      // Files already down need no room for their download.
                      RoomCase{"DownloadedBeforeNeedOnlyTheBackups", false, true, 0, 0, nullptr}),
    [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

}  // namespace
