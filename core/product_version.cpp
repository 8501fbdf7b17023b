#include "core/product_version.h"

#include <cstdint>

#include "foundation/base/folder_override.h"
#include "foundation/base/text.h"
#include "foundation/files/path_string.h"
#include "manifest/file_version.h"
#include "manifest/version_value.h"
#include "product/product_folders.h"

namespace {

FolderOverride& TestFolder() {
  static FolderOverride folder;
  return folder;
}

std::wstring LibraryFolder() { return TestFolder().Or(folders::HostFolder); }

int Part(std::uint64_t version, int shift) { return static_cast<int>((version >> shift) & 0xFFFF); }

}  // namespace

std::wstring ProductVersionOf(const std::wstring& path) {
  // The text is normalised through the version reader, so whatever the
  // resource holds ("7.1 beta", a part too large) reaches the server as four
  // numbers; an unreadable text is 0.0.0.0 like a missing one.
  const std::uint64_t version = ParseVersion(ReadProductVersionText(path));
  return text::Format(L"%d.%d.%d.%d", Part(version, 48), Part(version, 32), Part(version, 16), Part(version, 0));
}

std::wstring ProductVersion() { return ProductVersionOf(path::Join(LibraryFolder(), kProductVersionLibrary)); }

void UseProductVersionFolderForTest(const std::wstring& folder) { TestFolder().Set(folder); }
