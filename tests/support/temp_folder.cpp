#include "tests/support/temp_folder.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "foundation/base/handles.h"
#include "foundation/base/text.h"
#include "foundation/files/path_string.h"
#include "product/work_folder.h"

namespace testsupport {

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH, base);
  static LONG counter = 0;
  const std::wstring name = text::Format(L"orbiltest-%lu-%lu-%ld", ::GetCurrentProcessId(), ::GetTickCount(),
                                         ::InterlockedIncrement(&counter));
  path_ = path::Join(base, name);
  if (!::CreateDirectoryW(path_.c_str(), nullptr)) throw std::runtime_error("cannot create temp folder");
}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::wstring TempFolder::Child(const std::wstring& name) const { return path::Join(path_, name); }

namespace {
const wchar_t* const kTempVariables[] = {L"TMP", L"TEMP"};
}  // namespace

ScopedTempFolder::ScopedTempFolder(const std::wstring& folder) {
  for (const wchar_t* name : kTempVariables) {
    wchar_t value[MAX_PATH + 1] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH + 1);
    saved_.push_back(length > 0 && length <= MAX_PATH ? std::wstring(value) : std::wstring());
    ::SetEnvironmentVariableW(name, folder.c_str());
  }
}

ScopedTempFolder::~ScopedTempFolder() {
  for (std::size_t i = 0; i < saved_.size(); ++i) {
    ::SetEnvironmentVariableW(kTempVariables[i], saved_[i].empty() ? nullptr : saved_[i].c_str());
  }
}

ScopedWorkFolder::ScopedWorkFolder(const std::wstring& folder) : previous_(folders::SetWorkFolderForTest(folder)) {}

ScopedWorkFolder::~ScopedWorkFolder() { folders::SetWorkFolderForTest(previous_); }

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  handles::UniqueFind find(::FindFirstFileW(path::Join(folder, L"*").c_str(), &data));
  if (find) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path::Join(folder, name);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(find.get(), &data));
  }
  find.reset();
  ::RemoveDirectoryW(folder.c_str());
}

std::vector<std::wstring> NamesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  handles::UniqueFind find(::FindFirstFileW(path::Join(folder, L"*").c_str(), &data));
  if (!find) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find.get(), &data));
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  handles::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw std::runtime_error("cannot create fixture file");
  DWORD written = 0;
  if (!bytes.empty() &&
      (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
       written != bytes.size())) {
    throw std::runtime_error("cannot write fixture file");
  }
}

std::string ReadFileBytes(const std::wstring& path) {
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw std::runtime_error("cannot open file");
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  while (::ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
  return bytes;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace testsupport
