// Reading an INI file from disk: the Windows half of ZRIni::Document.

#include <windows.h>

#include <memory>
#include <new>

#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "foundation/base/text.h"
#include "foundation/formats/ini_document.h"

namespace ZRIni {
namespace {

std::wstring ConvertWithCodePage(unsigned codePage, const char* bytes, std::size_t count) {
  const UINT systemCodePage = codePage == kCodePageThreadAnsi ? CP_THREAD_ACP : codePage;
  return text::ToWide(bytes, count, systemCodePage);
}

}  // namespace

Result Document::LoadFile(const wchar_t* path) {
  if (path == nullptr) return kErrorNullPointer;

  // Others may keep reading the file, or delete it, while it is loaded.
  handles::UniqueFile file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return result::FailureFromLastError();

  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return result::FailureFromLastError();
  // One read of a 32-bit length takes the whole file. Anything larger is no
  // manifest: it fails, so that a caller never walks the former contents
  // believing them loaded.
  if (size.QuadPart >= 0xFFFFFFFFLL) return kErrorFileTooLarge;
  const auto byteCount = static_cast<DWORD>(size.QuadPart);

  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[byteCount == 0 ? 1 : byteCount]);
  if (!buffer) return kErrorOutOfMemory;

  DWORD read = 0;
  if (byteCount != 0 && !::ReadFile(file.get(), buffer.get(), byteCount, &read, nullptr)) {
    return result::FailureFromLastError();
  }
  if (read < byteCount) return kErrorShortRead;

  return LoadFileBytes(buffer.get(), byteCount);
}

Result Document::LoadFileBytes(const unsigned char* bytes, std::size_t size) {
  return result::Guard([&]() -> HRESULT { return LoadBytes(bytes, size, ConvertWithCodePage); });
}

}  // namespace ZRIni
