/*
 * Wraps the Win32 calls for reading, writing and testing files, removing folders and wording
 * system errors. The functions with an error parameter set it when they return false and leave it
 * untouched on success.
 */
#include "release/file_io.h"

#include <algorithm>
#include <new>

#include "foundation/base/handles.h"
#include "foundation/files/path_string.h"

namespace release {

bool FileSize(const std::wstring& path, std::uint64_t* size, DWORD* error) {
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *error = ::GetLastError();
    return false;
  }
  LARGE_INTEGER value = {};
  if (!::GetFileSizeEx(file.get(), &value)) {
    *error = ::GetLastError();
    return false;
  }
  *size = static_cast<std::uint64_t>(value.QuadPart);
  return true;
}

bool ReadWholeFile(const std::wstring& path, std::string* bytes, DWORD* error) {
  // Write sharing is not granted, so the open fails while another handle has the file open for
  // writing, and nobody can open it for writing during the read.
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *error = ::GetLastError();
    return false;
  }
  LARGE_INTEGER size = {};
  if (!::GetFileSizeEx(file.get(), &size)) {
    *error = ::GetLastError();
    return false;
  }
  // Checked before any memory is reserved. The limit also fits a 32-bit size_t, so the cast below
  // loses nothing.
  if (static_cast<std::uint64_t>(size.QuadPart) > kLargestFile) {
    *error = ERROR_FILE_TOO_LARGE;
    return false;
  }
  try {
    // From here on a failure can leave bytes resized and partly filled; its content counts only
    // after a true return.
    bytes->assign(static_cast<std::size_t>(size.QuadPart), '\0');
  } catch (const std::bad_alloc&) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  std::size_t total = 0;
  while (total < bytes->size()) {
    // Reads at most 16,777,216 bytes at a time: a file of 40,000,000 bytes takes two full chunks
    // and one of 6,445,568. An empty file skips the loop and succeeds.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes->size() - total, 1u << 24));
    DWORD read = 0;
    if (!::ReadFile(file.get(), &(*bytes)[total], chunk, &read, nullptr)) {
      *error = ::GetLastError();
      return false;
    }
    // A successful read of zero bytes means the file ended before the size reported earlier;
    // without this test the loop would never finish.
    if (read == 0) {
      *error = ERROR_HANDLE_EOF;
      return false;
    }
    total += read;
  }
  return true;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes, DWORD* error) {
  // Share mode 0 keeps others from opening the file while it is being written.
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *error = ::GetLastError();
    return false;
  }
  std::size_t total = 0;
  while (total < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - total, 1u << 24));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data() + total, chunk, &written, nullptr) || written == 0) {
      *error = ::GetLastError();
      return false;
    }
    total += written;
  }
  return true;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // The failure value has all bits set, the directory bit included, so without the first test a
  // missing path would pass for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveFolderTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found = {};
  handles::UniqueFind find(::FindFirstFileW(path::Join(folder, L"*").c_str(), &found));
  if (find) {
    do {
      const std::wstring name = found.cFileName;
      // These entries stand for the folder itself and its parent; following them would recurse
      // without end or leave the tree.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path::Join(folder, name);
      // Contents go before their folder, because RemoveDirectoryW takes only an empty one. Files
      // have their attributes reset first, since a read-only file refuses deletion.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveFolderTree(child);
      } else {
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(find.get(), &found));
  }
  // An open search handle keeps the folder in use, so it is closed before the folder is removed.
  find.reset();
  ::RemoveDirectoryW(folder.c_str());
}

std::wstring SystemErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, which is why LocalFree releases it below. Inserts are ignored
  // because no arguments are supplied for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  // System messages usually end in a period and a line break. Breaks become spaces and the tail is
  // trimmed, so error 5 reads "Access is denied (system error 5)" on an English system.
  for (wchar_t& c : message) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  while (!message.empty() && (message.back() == L' ' || message.back() == L'.')) message.pop_back();
  if (message.empty()) message = L"system error " + std::to_wstring(error);
  return message + L" (system error " + std::to_wstring(error) + L")";
}

}  // namespace release
