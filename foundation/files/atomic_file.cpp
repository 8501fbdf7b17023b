#include "foundation/files/atomic_file.h"

#include <algorithm>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/text.h"
#include "foundation/files/path_string.h"

namespace atomic_file {
namespace {

// A fresh, empty file in a folder, under a name no other writer uses, so
// that two processes of the product writing at once do not write into one
// file. It is deleted when it goes, unless it has taken the place of another.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::wstring& folder) {
    std::vector<wchar_t> name(MAX_PATH + 1, L'\0');
    if (::GetTempFileNameW(folder.c_str(), L"upd", 0, name.data()) != 0) {
      path_ = text::FromBuffer(name.data(), name.size());
    }
  }
  ~TemporaryFile() {
    if (!path_.empty()) {
      handles::PreserveLastError keep;
      ::DeleteFileW(path_.c_str());
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::wstring& Path() const { return path_; }

  DWORD Replace(const std::wstring& target) {
    if (!::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return ::GetLastError();
    }
    path_.clear();
    return ERROR_SUCCESS;
  }

 private:
  std::wstring path_;
};

// The written bytes reach the disk before the file takes the old one's
// place: otherwise a crash of the system could leave the new name on an
// empty file.
DWORD FlushToDisk(const std::wstring& path) {
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || !::FlushFileBuffers(file.get())) return ::GetLastError();
  return ERROR_SUCCESS;
}

DWORD ErrorOr(DWORD fallback) {
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? error : fallback;
}

}  // namespace

DWORD Replace(const std::wstring& target, const std::function<bool(const std::wstring& temporary)>& write) {
  std::wstring folder = target;
  path::RemoveLastElement(folder);
  TemporaryFile temporary(folder);
  if (temporary.Path().empty()) return ErrorOr(ERROR_PATH_NOT_FOUND);
  ::SetLastError(ERROR_SUCCESS);
  if (!write(temporary.Path())) return ErrorOr(ERROR_WRITE_FAULT);
  const DWORD flushError = FlushToDisk(temporary.Path());
  if (flushError != ERROR_SUCCESS) return flushError;
  return temporary.Replace(target);
}

DWORD ReplaceWithBytes(const std::wstring& target, const std::string& bytes) {
  return Replace(target, [&bytes](const std::wstring& temporary) {
    handles::UniqueFile file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
      DWORD written = 0;
      if (!::WriteFile(file.get(), bytes.data() + done, asked, &written, nullptr) || written == 0) return false;
      done += written;
    }
    return true;
  });
}

}  // namespace atomic_file
