#include "engine/download_stage.h"

#include "engine/contained_path.h"
#include "engine/entry_paths.h"
#include "engine/file_crc.h"
#include "engine/file_operations.h"
#include "engine/program_trust.h"
#include "engine/signed_content.h"
#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "transfer/download_operations.h"
#include "transfer/web_file.h"

namespace engine {
namespace {

constexpr DWORD kCrcTextChars = 8;
// The run's detail sink hears a file's bytes at most this often (and once
// when the file is complete).
constexpr DWORD kTransferReportMs = 100;

// How far a file has come down, told to the run's detail sink on the run's
// thread. A download goes on whatever the sink does: Stop ends it.
class TransferReport final : public IZrDownloadCallback {
 public:
  TransferReport(IRunDetailCallback* details, const std::wstring& url) : details_(details), url_(url) {}
  int OnProgress(DWORD total, DWORD received) override {
    const DWORD now = ::GetTickCount();
    if (received != total && told_ && now - lastTick_ < kTransferReportMs) return 1;
    told_ = true;
    lastTick_ = now;
    details_->OnFileTransfer(url_.c_str(), received, total);
    return 1;
  }

 private:
  IRunDetailCallback* details_;
  const std::wstring& url_;
  bool told_ = false;
  DWORD lastTick_ = 0;
};

// Fetches the entry's pack into its download place unless the file there is
// current already. A failed download leaves nothing at the place: a stale
// or partly decoded file there would otherwise be installed as new. A
// stopped one (0xA0070005) has removed its half-written pack as well.
//
// A build for signed releases, or one that requires signed programs, then
// checks the file, fetched or found, before any stage may install it; one
// that fails the check goes the way of a failed download: nothing of it is
// left for a later run to take as current.
//
// A place that its group or name would lead out of the download folder is
// no place: nothing there is looked at, written or deleted.
HRESULT BringDown(UpdRunContext& run, const manifest::FileEntry& entry) {
  const std::wstring folder = GroupDownloadFolder(run, entry);
  if (!IsPlainPathUnder(path::Join(folder, entry.targetName), run.downloadFolder)) {
    GetLog()->WriteLog(L"BringDown: %s of %s leads out of %s, refused", entry.targetName.c_str(), entry.group.c_str(),
                       run.downloadFolder.c_str());
    run.failedUrl = entry.url;
    return result::FromWin32(ERROR_BAD_PATHNAME);
  }
  std::wstring place;
  HRESULT hr = S_OK;
  if (!IsLocalFileCurrent(folder, entry, &place)) {
    folders::CreateFolderTree(folder);
    CZrUpdWebFile file(place);
    TransferReport report(run.details, entry.url);
    hr = transfer::DownloadPackToFile(&run.failedUrl, entry.url.c_str(), &file, entry.size, run.stopSource,
                                      &run.requestThread, run.details != nullptr ? &report : nullptr);
    file.Close();
  }
  if (SUCCEEDED(hr)) hr = CheckSignedContent(entry, place);
  if (SUCCEEDED(hr)) hr = CheckDownloadedProgram(entry, place);
  if (FAILED(hr)) {
    FileOps().Delete(place);
    if (hr == result::kFileNotAsSigned || hr == result::kProgramNotTrusted) run.failedUrl = entry.url;
  }
  return hr;
}

bool IsLibraryKind(std::uint32_t kind) {
  return kind == manifest::kFileFullLibrary || kind == manifest::kFileLibraryDiff;
}

// The entries of this stage's kinds that the walk refused: each is reported
// as a failed file of its stage before any file is fetched, so that a
// program set missing one of them is not fetched at all. Nothing of them
// is looked for on disk: their names and paths are not the component's.
template <typename Report>
void ReportRefused(UpdRunContext& run, bool libraries, Report&& report) {
  for (const manifest::FileEntry& entry : run.updateInfo.refused.Entries()) {
    if (IsLibraryKind(entry.kind) != libraries) continue;
    run.failedUrl = entry.url;
    report(entry);
  }
}

// 30 steps of progress over count files, from base: the k-th file (1 for
// the first) reports base + 30 * (k - 1) / count.
DWORD Progress(DWORD base, std::size_t k, std::size_t count) {
  return base + static_cast<DWORD>(30 * (k - 1) / count);
}

}  // namespace

bool IsLocalFileCurrent(const std::wstring& folder, const manifest::FileEntry& entry, std::wstring* path) {
  *path = path::Join(folder, entry.targetName);
  if (entry.crc.size() != kCrcTextChars) return false;
  // One look tells whether the file exists and how large it is.
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (path->empty() || !::GetFileAttributesExW(path->c_str(), GetFileExInfoStandard, &data)) return false;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || data.nFileSizeLow != entry.size) return false;
  return FileCrcMatches(*path, entry.crc, entry.size);
}

HRESULT GetDownloadFile(UpdRunContext& run) {
  ReportRefused(run, true, [&](const manifest::FileEntry& entry) {
    GetLog()->WriteLog(L"GetDownloadFile: file= %s refused, %s", entry.fileName.c_str(), entry.refusal.c_str());
    run.callback->OnUpdateError(enumUpdStatusDownloadFiles, E_FAIL, entry.url.c_str());
  });
  manifest::FileList& list = run.updateInfo.libFiles;
  list.ResetCursor();
  const std::size_t count = list.Count();
  std::size_t k = 0;
  while (const manifest::FileEntry* entry = list.Next()) {
    ++k;
    GetLog()->WriteLog(L"GetDownloadFile: file= %s, url=%s", entry->fileName.c_str(), entry->url.c_str());
    const HRESULT hr = BringDown(run, *entry);
    // A stopped download is no failure of the file: the stage ends with it.
    if (hr == result::kCancelled) return hr;
    // A file that is not the one the signed manifest pins says so, whatever
    // its kind; any other failure of a library is a failed download.
    if (FAILED(hr)) {
      run.callback->OnUpdateError(enumUpdStatusDownloadFiles, hr == result::kFileNotAsSigned ? hr : E_FAIL,
                                  entry->url.c_str());
    }
    if (!ReportStatus(run, enumUpdStatusDownloadFiles, Progress(10, k, count))) return result::kCancelled;
  }
  return S_OK;
}

HRESULT DownloadBinFiles(UpdRunContext& run) {
  manifest::FileList& list = run.updateInfo.binFiles;
  list.ResetCursor();
  const std::size_t count = list.Count();
  GetLog()->WriteLog(L"DownloadBinFiles:binFileCount=%d", static_cast<int>(count));
  ReportRefused(run, false, [&](const manifest::FileEntry& entry) {
    GetLog()->WriteLog(L"DownloadBinFiles: %s refused, %s", entry.fileName.c_str(), entry.refusal.c_str());
    run.callback->OnUpdateError(enumUpdStatusDownloadFiles, result::kEntryRefused, entry.url.c_str());
    GetLog()->WriteLog(L"DownloadBinFiles: %s Error Code = %x", entry.fileName.c_str(), result::kEntryRefused);
    run.failedGroups.insert(entry.group);
  });
  std::size_t k = 0;
  while (const manifest::FileEntry* entry = list.Next()) {
    ++k;
    GetLog()->WriteLog(L"DownloadBinFiles:download file=%s, url=%s", entry->fileName.c_str(), entry->url.c_str());
    // An update pack is the host's to fetch and install.
    if (entry->kind == manifest::kFileUpdatePack) continue;
    if (run.failedGroups.count(entry->group) == 0) {
      const HRESULT hr = BringDown(run, *entry);
      if (hr == result::kCancelled) return hr;
      if (FAILED(hr)) {
        run.callback->OnUpdateError(enumUpdStatusDownloadFiles, hr, entry->url.c_str());
        GetLog()->WriteLog(L"DownloadBinFiles: %s Error Code = %x", entry->fileName.c_str(), hr);
        run.failedGroups.insert(entry->group);
      }
    }
    if (!ReportStatus(run, enumUpdStatusDownloadFiles, Progress(60, k, count))) return result::kCancelled;
  }
  return S_OK;
}

}  // namespace engine
