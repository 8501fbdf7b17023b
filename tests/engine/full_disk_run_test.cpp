// Whole update runs whose work folder (the download folder and the
// backups below it) lies on a small file system that fills up while the run
// goes on: the write that fails is reported with its system error, no
// installed file is lost and no file written only in part is installed,
// neither now nor by a restart; a later run with room again completes the
// update.
//
// Run by tests/transfer/full_disk/run_full_disk_test.sh on a tmpfs of its
// own (ORBIL_FULL_DISK_FOLDER names it); elsewhere these cases skip.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/update_run.h"
#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::CrcOf;
using enginetest::Narrow;
using enginetest::Packed;
using enginetest::RecordingCallback;
using enginetest::RunFixture;
using enginetest::Versioned;

constexpr DWORD kPage = 4096;
const HRESULT kDiskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);

// One file that takes up the room of the small file system.
class DiskFiller {
 public:
  explicit DiskFiller(std::wstring path) : path_(std::move(path)) {}
  ~DiskFiller() { Release(); }
  DiskFiller(const DiskFiller&) = delete;
  DiskFiller& operator=(const DiskFiller&) = delete;

  // Grows the filler until the file system is full, then gives back room
  // bytes (whole pages).
  void FillLeaving(ULONGLONG room) {
    handles::UniqueFile file(::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    LARGE_INTEGER end = {};
    ASSERT_TRUE(::SetFilePointerEx(file.get(), end, &end, FILE_END));
    const std::string chunk(kPage, 'f');
    ULONGLONG size = static_cast<ULONGLONG>(end.QuadPart);
    for (int i = 0; i < 100000; ++i) {
      DWORD written = 0;
      if (!::WriteFile(file.get(), chunk.data(), kPage, &written, nullptr) || written != kPage) {
        size += written;
        break;
      }
      size += written;
    }
    const ULONGLONG giveBack = (room + kPage - 1) / kPage * kPage;
    const ULONGLONG keep = size > giveBack ? size / kPage * kPage - giveBack : 0;
    // Wine's SetEndOfFile fails on a full disk even when it changes nothing.
    if (keep == size) return;
    LARGE_INTEGER cut = {};
    cut.QuadPart = static_cast<LONGLONG>(keep);
    ASSERT_TRUE(::SetFilePointerEx(file.get(), cut, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(file.get())) << "system error " << ::GetLastError();
  }
  void Release() { ::DeleteFileW(path_.c_str()); }

 private:
  std::wstring path_;
};

// Records everything and, once, at the report a test chooses, fills the
// disk. (The replacement's own reports come after it: a test that fills
// the disk in the middle of one uses FillingOps.)
class FillingCallback : public RecordingCallback {
 public:
  std::function<bool(const std::string& line)> when;  // true: fill now
  std::function<void()> fill;

  int __stdcall OnUpdateStatus(DWORD status, DWORD progress) override {
    const int answer = RecordingCallback::OnUpdateStatus(status, progress);
    Check();
    return answer;
  }
  void __stdcall OnReplaceFile(const wchar_t* group, const wchar_t* installedPath, const OrbilFileEntry* entry,
                               DWORD step, DWORD error) override {
    RecordingCallback::OnReplaceFile(group, installedPath, entry, step, error);
    Check();
  }

 private:
  void Check() {
    if (when && fill && when(calls.back())) {
      when = nullptr;
      fill();
    }
  }
};

// The system's file operations, recorded; once, after the operation a test
// chooses, the disk fills.
class FillingOps : public enginetest::RecordingFileOps {
 public:
  std::function<bool(const std::string& call)> when;  // true: fill now
  std::function<void()> fill;

  DWORD Delete(const std::wstring& path) override {
    const DWORD error = RecordingFileOps::Delete(path);
    if (when && fill && when(calls.back())) {
      when = nullptr;
      fill();
    }
    return error;
  }
};

// Three program files of one module, installed in an old version, and a
// manifest that brings a new one of each; the work folder of the run
// on the small file system.
class FullDiskRun : public RunFixture {
 protected:
  void SetUp() override {
    const char* folderText = std::getenv("ORBIL_FULL_DISK_FOLDER");
    if (folderText == nullptr) GTEST_SKIP() << "needs the small file system of run_full_disk_test.sh";
    const std::string narrow(folderText);
    small_ = std::wstring(narrow.begin(), narrow.end());
    smallTemp_ = std::make_unique<enginetest::ScopedTempFolder>(small_);
    smallWork_ = std::make_unique<enginetest::ScopedWorkFolder>(small_);
    filler_ = std::make_unique<DiskFiller>(path::Join(small_, L"filler.bin"));
    run_.downloadFolder = MakeFolder(path::Join(small_, L"download"));
    run_.callback = &callback_;
    callback_.root = Dir();
    for (const wchar_t* name : kNames) {
      const std::string tag = Narrow(name);
      old_.push_back(Versioned(L"ver_1_2_3_4.dll") + "old " + tag);
      new_.push_back(Versioned(L"ver_2_0_0_0.dll") + "new " + tag);
      packs_.push_back(Packed(new_.back()));
      Put(std::wstring(L"bin\\") + name, old_.back());
    }
    std::wstring text = L"[main]\r\nmodule=e14disk\r\n[e14disk]\r\nbinfile=e14one.dll,e14two.dll,e14three.dll\r\n";
    for (std::size_t i = 0; i < 3; ++i) {
      text += std::wstring(L"[") + kNames[i] + L"]\r\npath=" + At(L"bin") + L"\r\nver=2.0.0.0\r\nurl=" +
              server_.Url(FilePath(i)) + L"\r\ncrc=" + CrcOf(new_[i]) + L"\r\nfilesize=" +
              std::to_wstring(new_[i].size()) + L"\r\n";
    }
    server_.Route("/orbil/quick.pack", testhttp::Response::Ok(Packed(text::ToNarrow(text, CP_ACP))));
    for (std::size_t i = 0; i < 3; ++i) server_.Route(FilePath(i), testhttp::Response::Ok(packs_[i]));
  }
  void TearDown() override {
    filler_.reset();
    smallWork_.reset();
    smallTemp_.reset();
    if (!small_.empty()) {
      testsupport::RemoveTree(path::Join(small_, L"download"));
      testsupport::RemoveTree(path::Join(small_, L"update"));
    }
  }

  static std::string FilePath(std::size_t i) { return "/files/" + Narrow(kNames[i]) + ".pack"; }
  std::wstring Installed(std::size_t i) const { return At(std::wstring(L"bin\\") + kNames[i]); }
  std::string InstalledBytes(std::size_t i) const { return Read(std::wstring(L"bin\\") + kNames[i]); }

  // Nothing at a download place but the whole new file: packs and the
  // manifest are fetched anew by every run.
  void ExpectNothingHalfWrittenToTake() const {
    std::vector<std::wstring> files;
    enginetest::FilesBelow(run_.downloadFolder, &files);
    for (const std::wstring& file : files) {
      if (file == L"quick.ini" || (file.size() > 5 && file.compare(file.size() - 5, 5, L".pack") == 0)) continue;
      bool good = false;
      for (std::size_t i = 0; i < 3; ++i) {
        if (file == std::wstring(L"e14disk\\") + kNames[i]) {
          good = testsupport::ReadFileBytes(path::Join(run_.downloadFolder, file)) == new_[i];
        }
      }
      EXPECT_TRUE(good) << Narrow(file) << " lies in the download folder, not whole";
    }
  }

  // What the restart would do: move each file the system's list still
  // names over its installed one, where the file is still there. Either
  // every file of the set comes whole, or none comes at all.
  void ExpectTheRestartToReplaceAllOrNothing(const enginetest::RecordingFileOps& ops) const {
    std::size_t coming = 0;
    for (const std::string& call : ops.Of("restart-replace")) {
      const std::string from = call.substr(0, call.find(' '));
      const std::wstring source = enginetest::Replace(std::wstring(from.begin(), from.end()), L"{dir}", Dir());
      if (!testsupport::FileExists(source) || !enginetest::WaitsForTheRestart(source)) continue;
      ++coming;
      const std::string bytes = testsupport::ReadFileBytes(source);
      bool whole = false;
      for (const std::string& file : new_) whole = whole || bytes == file;
      EXPECT_TRUE(whole) << from << " would replace an installed file at the restart, but it is not whole";
    }
    EXPECT_TRUE(coming == 0 || coming == 3) << coming << " of 3 files would be replaced at the restart";
  }

  // Room again: a later run completes the update.
  void ExpectALaterRunToComplete() {
    filler_->Release();
    RecordingCallback later;
    later.root = Dir();
    UpdRunContext again;
    again.downloadFolder = run_.downloadFolder;
    again.manifestUrl = run_.manifestUrl;
    again.manifestName = run_.manifestName;
    again.callback = &later;
    EXPECT_HR(S_OK, engine::RunUpdate(again));
    EXPECT_TRUE(later.Only("error ").empty());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(new_[i], InstalledBytes(i)) << Narrow(kNames[i]);
  }

  static constexpr const wchar_t* kNames[] = {L"e14one.dll", L"e14two.dll", L"e14three.dll"};
  std::wstring small_;
  std::unique_ptr<enginetest::ScopedTempFolder> smallTemp_;
  std::unique_ptr<enginetest::ScopedWorkFolder> smallWork_;
  std::unique_ptr<DiskFiller> filler_;
  FillingCallback callback_;
  std::vector<std::string> old_, new_, packs_;
};

struct DownloadCase {
  const char* name;
  const char* fillAt;      // the report after which the disk fills; null: before the run
  bool roomForAPack;       // room for the next pack, but not for its decoded file
  DWORD status;            // the status OnUpdateError names
  int failingFile;         // -1: the manifest
};

class FullDiskDownload : public FullDiskRun, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(FullDiskDownload, OnAFullDiskTheDownloadFailsWithItsWriteError) {
  const DownloadCase& c = GetParam();
  if (c.fillAt == nullptr) {
    filler_->FillLeaving(0);
  } else {
    callback_.when = [&c](const std::string& line) { return line == c.fillAt; };
    callback_.fill = [this, &c] { filler_->FillLeaving(c.roomForAPack ? packs_[2].size() + kPage : 0); };
  }
  const HRESULT hr = engine::RunUpdate(run_);

  const std::wstring url = c.failingFile < 0 ? run_.manifestUrl : server_.Url(FilePath(c.failingFile));
  EXPECT_EQ((std::vector<std::string>{"error " + std::to_string(c.status) + " " + enginetest::Hex(kDiskFull) + " " +
                                      Narrow(url)}),
            callback_.Only("error "));
  EXPECT_HR(c.failingFile < 0 ? kDiskFull : S_OK, hr);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(old_[i], InstalledBytes(i)) << Narrow(kNames[i]);
  EXPECT_TRUE(ops_.Of("restart-replace").empty());
  ExpectNothingHalfWrittenToTake();
  ExpectALaterRunToComplete();
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullDiskDownload,
    ::testing::Values(DownloadCase{"TheManifest", nullptr, false, enumUpdStatusDownloadIni, -1},
                      // After two files: the third file's pack cannot be written.
                      DownloadCase{"APack", "status 3 70", false, enumUpdStatusDownloadFiles, 2},
                      // Its pack fits, the file it decodes to does not.
                      DownloadCase{"ADecodedFile", "status 3 70", true, enumUpdStatusDownloadFiles, 2}),
    [](const ::testing::TestParamInfo<DownloadCase>& info) { return std::string(info.param.name); });

// Room for the manifest, not for the set: the run sees it before the first
// byte of a file, fetches none, and says once which volume lacks room.
TEST_F(FullDiskRun, OnAFullDiskASetThatCannotFitIsNotFetchedAtAll) {
  filler_->FillLeaving(2 * kPage);
  const HRESULT hr = engine::RunUpdate(run_);

  EXPECT_HR(kDiskFull, hr);
  const std::vector<std::string> errors = callback_.Only("error ");
  ASSERT_EQ(1u, errors.size());
  const std::string prefix = "error " + std::to_string(enumUpdStatusDownloadFiles) + " " + enginetest::Hex(kDiskFull) + " ";
  ASSERT_EQ(0u, errors[0].rfind(prefix, 0)) << errors[0];
  // The volume of the work folder.
  const std::string volume = errors[0].substr(prefix.size());
  ASSERT_FALSE(volume.empty());
  EXPECT_EQ(0, ::_strnicmp(volume.c_str(), (Narrow(small_) + "\\").c_str(), volume.size())) << volume;
  for (const testhttp::Request& request : server_.Requests()) EXPECT_EQ("/orbil/quick.pack", request.path);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(old_[i], InstalledBytes(i)) << Narrow(kNames[i]);
  ExpectNothingHalfWrittenToTake();
  ExpectALaterRunToComplete();
}

// The set comes down whole; the disk fills up once the first file is in
// place, so the backup of the second cannot be written. The set would go
// to the next restart, but the first file's new version can no longer be
// kept for it either: the whole set stays old, the error is reported, and
// nothing waits for the restart that is not whole.
TEST_F(FullDiskRun, OnAFullDiskTheReplacementLeavesTheOldSetWhole) {
  FillingOps ops;
  ops.root = Dir();
  // The first file is in place and its download let go; the second's
  // earlier backup is cleared away.
  ops.when = [](const std::string& call) {
    return call.compare(0, 7, "delete ") == 0 && call.find("update\\e14disk\\e14two.dll") != std::string::npos;
  };
  ops.fill = [this] { filler_->FillLeaving(0); };
  engine::SetFileOperationsForTest(&ops);
  const HRESULT hr = engine::RunUpdate(run_);
  engine::SetFileOperationsForTest(&ops_);

  // The backup that did not fit is reported with the system's error.
  const std::string secondBackup = "replace e14disk {dir}\\bin\\e14two.dll e14two.dll " +
                                   std::to_string(enumUpdReplaceBackup) + " " + std::to_string(ERROR_DISK_FULL);
  EXPECT_FALSE(callback_.Only(secondBackup).empty()) << ::testing::PrintToString(callback_.Only("replace "));
  EXPECT_HR(kDiskFull, hr);
  EXPECT_EQ((std::vector<std::string>{"error " + std::to_string(enumUpdStatusUpdateFiles) + " " +
                                      enginetest::Hex(kDiskFull) + " e14one.dll"}),
            callback_.Only("error "));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(old_[i], InstalledBytes(i)) << Narrow(kNames[i]);
  ExpectTheRestartToReplaceAllOrNothing(ops);
  ExpectNothingHalfWrittenToTake();
  ExpectALaterRunToComplete();
}

}  // namespace
