#include "core/run_state_file.h"

#include <shlwapi.h>

#include <vector>

#include "foundation/handles.h"
#include "foundation/json_archive.h"
#include "foundation/path_string.h"
#include "foundation/text.h"
#include "foundation/xdx_exception.h"
#include "product/product_folders.h"

namespace {

constexpr wchar_t kRunStateFileName[] = L"updaterun.dat";

// After each Leave the walk stops at the first failure, keeping what it has
// read or stored so far.
void LeaveChecked(ZrJson::JsonArchive& archive) {
  archive.Leave();
  if (archive.IsFailed()) throw ZrXDX::CXdxException();
}

// One half, as a decimal string in both directions.
void WalkHalf(ZrJson::JsonArchive& archive, const wchar_t* name, DWORD& half) {
  archive.Enter(name);
  if (archive.IsStoring()) {
    archive.SetString(text::Format(L"%lu", static_cast<unsigned long>(half)));
  } else {
    // StrToIntW keeps the 32-bit pattern of a value above 2147483647, so
    // 4294967295 comes back as 0xFFFFFFFF.
    half = static_cast<DWORD>(::StrToIntW(archive.GetString().c_str()));
  }
  LeaveChecked(archive);
}

void WalkTime(ZrJson::JsonArchive& archive, const wchar_t* name, FILETIME& time) {
  archive.Enter(name);
  WalkHalf(archive, L"dwLowDateTime", time.dwLowDateTime);
  WalkHalf(archive, L"dwHighDateTime", time.dwHighDateTime);
  LeaveChecked(archive);
}

// The same sequence loads and stores; a load pass writes each half into
// times as soon as it is read.
void WalkRunTimes(ZrJson::JsonArchive& archive, RunTimes& times) {
  WalkTime(archive, L"m_LastMessage", times.m_LastMessage);
  WalkTime(archive, L"m_LastQuick", times.m_LastQuick);
  WalkTime(archive, L"m_LastSlow", times.m_LastSlow);
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A fresh, empty file in a folder, under a name no other save uses, so that
// two processes of the product saving at once do not write into one file.
// It is deleted when it goes, unless it has taken the place of another.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::wstring& folder) {
    std::vector<wchar_t> name(MAX_PATH + 1, L'\0');
    if (::GetTempFileNameW(folder.c_str(), L"upd", 0, name.data()) != 0) {
      path_ = text::FromBuffer(name.data(), name.size());
    }
  }
  ~TemporaryFile() {
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::wstring& Path() const { return path_; }

  bool Replace(const std::wstring& target) {
    if (!::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return false;
    }
    path_.clear();
    return true;
  }

 private:
  std::wstring path_;
};

// The written bytes reach the disk before the file takes the old one's
// place: otherwise a crash of the system could leave the new name on an
// empty file.
bool FlushToDisk(const std::wstring& path) {
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && ::FlushFileBuffers(file.get());
}

}  // namespace

std::wstring RunStateFilePath() { return path::Join(folders::DataFolder(), kRunStateFileName); }

void LoadRunTimes(const std::wstring& path, RunTimes& times) {
  if (path.empty() || !IsFile(path)) return;
  ZrJson::JsonArchive archive;
  // A file that does not parse leaves the document empty: the walk then
  // fails at its first member and every time keeps its value.
  archive.GetDocument().LoadFile(path.c_str());
  try {
    archive.BeginLoad();
    WalkRunTimes(archive, times);
  } catch (const ZrXDX::CXdxException&) {
  }
}

bool SaveRunTimes(const std::wstring& path, const RunTimes& times) {
  if (path.empty()) return false;
  ZrJson::JsonArchive archive;
  try {
    archive.BeginStore();
    RunTimes stored = times;
    WalkRunTimes(archive, stored);
  } catch (const ZrXDX::CXdxException&) {
    return false;
  }

  std::wstring folder = path;
  path::RemoveLastElement(folder);
  folders::CreateFolderTree(folder);
  TemporaryFile temporary(folder);
  if (temporary.Path().empty()) return false;
  return archive.GetDocument().SaveFile(temporary.Path().c_str()) && FlushToDisk(temporary.Path()) &&
         temporary.Replace(path);
}
