/*
 * Opens a file, checks its size, then reads it into a local string that is handed over only when
 * complete, so a failure leaves *bytes as it was.
 */
#include "foundation/files/whole_file.h"

#include "foundation/base/handles.h"
#include "foundation/base/result.h"

HRESULT ReadWholeFile(const std::wstring& path, std::uint64_t limit, std::string* bytes) {
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return result::FailureFromLastError();
  LARGE_INTEGER size = {};
  if (!::GetFileSizeEx(file.get(), &size)) return result::FailureFromLastError();
  // A size equal to limit passes; MAXDWORD caps it as well because ReadFile takes a 32-bit count.
  if (static_cast<std::uint64_t>(size.QuadPart) > limit || size.QuadPart > MAXDWORD) return E_FAIL;
  return result::Guard([&]() -> HRESULT {
    std::string read(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD done = 0;
    // A read may deliver less than asked, so it continues from done; an empty file skips the loop
    // and succeeds.
    while (done < read.size()) {
      DWORD got = 0;
      if (!::ReadFile(file.get(), &read[done], static_cast<DWORD>(read.size() - done), &got, nullptr)) {
        return result::FailureFromLastError();
      }
      if (got == 0) return E_FAIL;  // the file shrank while it was read
      done += got;
    }
    *bytes = std::move(read);
    return S_OK;
  });
}
