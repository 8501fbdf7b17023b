#include "product/partner_library.h"

#include <mutex>
#include <new>
#include <vector>

#include "foundation/base/locker_event.h"
#include "foundation/base/text.h"
#include "foundation/base/win_module.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"

namespace partner {
namespace {

constexpr DWORD kFirstBufferChars = 260;

// Loaded once and kept for the life of the process: the state is never
// destroyed, so the library is not freed while the process shuts down.
struct LibraryState {
  std::mutex mutex;
  WinMod::CWinModule module;
  std::wstring folderForTest;
};

LibraryState& State() {
  static LibraryState* const state = new LibraryState;
  return *state;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring LibraryPathLocked(const LibraryState& state) {
  const std::wstring folder = state.folderForTest.empty() ? folders::HostFolder() : state.folderForTest;
  return path::Join(folder, kPartnerLibraryName);
}

// The export of the loaded library, loading it first when it is not loaded
// yet; null while the library is unavailable.
QueryOemStrFn QueryFunction() {
  LibraryState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  if (!state.module.IsLoaded()) {
    const std::wstring path = LibraryPathLocked(state);
    if (!IsFile(path) || FAILED(state.module.Load(path.c_str()))) return nullptr;
  }
  return state.module.ProcAs<QueryOemStrFn>(kQueryOemStrName);
}

bool CallWithBuffer(QueryOemStrFn query, DWORD id, DWORD chars, DWORD* length, std::wstring* value) {
  std::vector<wchar_t> buffer(chars, L'\0');
  *length = chars;
  if (!query(id, buffer.data(), length)) return false;
  *value = text::FromBuffer(buffer.data(), buffer.size());
  return true;
}

}  // namespace

std::wstring PartnerLibraryPath() {
  LibraryState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return LibraryPathLocked(state);
}

bool QueryPartnerString(DWORD id, std::wstring* value) {
  if (value == nullptr) return false;
  const QueryOemStrFn query = QueryFunction();
  if (query == nullptr) return false;

  LockScope lock(PartnerStringLock());
  try {
    DWORD length = kFirstBufferChars;
    if (CallWithBuffer(query, id, kFirstBufferChars, &length, value)) return true;
    // The library raised the length to what it needs; one more try with room
    // for the terminating zero. A length that leaves no room for it cannot be
    // allocated and fails the query.
    if (length == MAXDWORD) return false;
    DWORD retryLength = 0;
    return CallWithBuffer(query, id, length + 1, &retryLength, value);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

bool PartnerPackUrl(DWORD id, std::wstring* url) { return QueryPartnerString(id, url) && !url->empty(); }

void UsePartnerFolderForTest(const std::wstring& folder) {
  LibraryState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.module.Free();
  state.folderForTest = folder;
}

}  // namespace partner
