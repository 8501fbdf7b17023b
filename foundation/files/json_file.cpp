// Loading a JSON document from a file and saving it to one: the Windows
// half of ZrJson::Document.

#include <windows.h>

#include <memory>
#include <new>
#include <string>

#include "foundation/base/handles.h"
#include "foundation/base/text.h"
#include "foundation/formats/ini_text_decode.h"
#include "foundation/formats/json_document.h"

namespace ZrJson {
namespace {

// The text decoder names the calling thread's ANSI code page 0; the system
// has a constant of its own for it.
std::wstring ConvertBytes(unsigned codePage, const char* bytes, std::size_t count) {
  const UINT systemCodePage = codePage == ZRIni::kCodePageThreadAnsi ? text::kThreadAnsi : codePage;
  return text::ToWide(bytes, count, systemCodePage);
}

// Every folder on the way to the file. The first three characters are never
// a folder of their own ("C:\", or the start of "\\server"), so backslashes
// count from the fourth; folders that cannot be created show up when the
// file itself cannot be.
void CreateFoldersOf(const std::wstring& path) {
  for (std::size_t i = 3; i < path.size(); ++i) {
    if (path[i] != L'\\') continue;
    const std::wstring folder = path.substr(0, i + 1);
    if (::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) ::CreateDirectoryW(folder.c_str(), nullptr);
  }
}

}  // namespace

int Document::LoadFile(const wchar_t* path) {
  if (path == nullptr) return 0;
  handles::UniqueFile file(
      ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 0;

  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return 0;
  // One read of a 32-bit length takes the whole file; a larger one is no
  // document of ours, nor is one that does not fit in memory.
  if (size.QuadPart >= 0xFFFFFFFFLL) return 0;
  const auto byteCount = static_cast<DWORD>(size.QuadPart);
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[byteCount == 0 ? 1 : byteCount]);
  if (!buffer) return 0;

  DWORD read = 0;
  if (byteCount != 0 && !::ReadFile(file.get(), buffer.get(), byteCount, &read, nullptr)) return 0;
  if (read != byteCount) return 0;
  file.reset();

  return Parse(ZRIni::DecodeText(buffer.get(), byteCount, ConvertBytes));
}

int Document::SaveFile(const wchar_t* path) const {
  if (path == nullptr) return 0;
  // The bytes are ready before the file is touched, so a failed conversion
  // leaves an earlier file as it was.
  const std::wstring content = ToText();
  std::string bytes;
  if (!content.empty()) bytes = "\xEF\xBB\xBF" + text::ToNarrow(content, text::kUtf8);

  CreateFoldersOf(path);
  handles::UniqueFile file(
      ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 0;
  if (bytes.empty()) return 0;

  DWORD written = 0;
  const bool wrote = ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size();
  ::SetEndOfFile(file.get());
  return wrote ? 1 : 0;
}

}  // namespace ZrJson
