#include "core/run_state_file.h"

#include <shlwapi.h>

#include "foundation/base/text.h"
#include "foundation/base/xdx_exception.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/path_string.h"
#include "foundation/formats/json_archive.h"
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
  return atomic_file::Replace(path, [&archive](const std::wstring& temporary) {
           return archive.GetDocument().SaveFile(temporary.c_str()) != 0;
         }) == ERROR_SUCCESS;
}
