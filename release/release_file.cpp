#include "release/release_file.h"

#include <windows.h>

#include <new>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/digests/crc32.h"
#include "manifest/file_version.h"
#include "manifest/library_header.h"
#include "release/file_io.h"
#include "transfer/pack_decoder.h"
#include "transfer/zlib_api.h"

namespace release {
namespace {

constexpr int kBestCompression = 9;

// zlib's compressBound, which the binding does not hand out.
unsigned long CompressBound(unsigned long size) {
  return size + (size >> 12) + (size >> 14) + (size >> 25) + 13;
}

// Size and CRC-32 of a file, read in chunks.
bool SizeAndCrc(const std::wstring& path, std::uint64_t* size, std::string* crc) {
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  std::vector<unsigned char> buffer(1 << 16);
  std::uint32_t value = 0;
  std::uint64_t total = 0;
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return false;
    if (read == 0) break;
    value = checksum::Crc32(value, buffer.data(), read);
    total += read;
  }
  *size = total;
  *crc = checksum::Crc32Hex(value);
  return true;
}

}  // namespace

std::wstring FormatVersion(std::uint64_t version) {
  return std::to_wstring((version >> 48) & 0xFFFF) + L"." + std::to_wstring((version >> 32) & 0xFFFF) + L"." +
         std::to_wstring((version >> 16) & 0xFFFF) + L"." + std::to_wstring(version & 0xFFFF);
}

bool ReadFacts(const std::wstring& path, FileRole role, FileFacts* facts, Problem* problem) {
  std::uint64_t size = 0;
  DWORD error = 0;
  if (!FileSize(path, &size, &error)) {
    *problem = Problem{path, L"cannot read the file: " + SystemErrorText(error)};
    return false;
  }
  if (size > kLargestFile) {
    *problem = Problem{path, L"the file has " + std::to_wstring(size) +
                                 L" bytes, more than the 1000000000 the component's decoder writes"};
    return false;
  }
  if (!ReadWholeFile(path, &facts->bytes, &error)) {
    *problem = Problem{path, L"cannot read the file: " + SystemErrorText(error)};
    return false;
  }
  facts->size = facts->bytes.size();
  facts->crc = checksum::Crc32Hex(checksum::Crc32(0, facts->bytes.data(), facts->bytes.size()));

  if (role == FileRole::kProgram) {
    facts->version = ReadFileVersion(path);
    if (facts->version == 0) {
      *problem = Problem{path, L"the program has no version resource (or version 0.0.0.0): the component "
                               L"compares the installed version with it and would never take the file"};
      return false;
    }
  } else {
    const auto* header = reinterpret_cast<const unsigned char*>(facts->bytes.data());
    if (!ParseLibraryHeader(header, facts->bytes.size(), facts->size, &facts->version)) {
      *problem = Problem{path, L"the library has no valid HLRZ header (magic, size field equal to the file's "
                               L"size, body within the file): its version cannot be read"};
      return false;
    }
    if (facts->version == 0) {
      *problem = Problem{path, L"the library header gives version 0.0.0.0: the component would never take it"};
      return false;
    }
  }
  if ((facts->version >> 63) != 0) {
    *problem = Problem{path, L"version " + FormatVersion(facts->version) +
                                 L" begins with 32768 or more, which the component compares as lower than 0.0.0.0"};
    return false;
  }
  return true;
}

bool WritePack(const std::string& bytes, const std::string& crc, const std::wstring& packPath,
               const std::wstring& checkPath, std::uint64_t* packSize, Problem* problem) {
  const zlib::Compress2Fn compress2 = zlib::Compress2();
  if (compress2 == nullptr) {
    *problem = Problem{packPath, L"zlib1.dll is not bound: it must lie beside orbil-release.exe"};
    return false;
  }
  unsigned long packed = CompressBound(static_cast<unsigned long>(bytes.size()));
  std::string pack;
  try {
    pack.assign(packed, '\0');
  } catch (const std::bad_alloc&) {
    *problem = Problem{packPath, L"not enough memory to pack the file"};
    return false;
  }
  const int status = compress2(reinterpret_cast<unsigned char*>(&pack[0]), &packed,
                               reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<unsigned long>(bytes.size()), kBestCompression);
  if (status != zlib::kOk) {
    *problem = Problem{packPath, L"compress2 failed with zlib status " + std::to_wstring(status)};
    return false;
  }
  pack.resize(packed);
  DWORD error = 0;
  if (!WriteWholeFile(packPath, pack, &error)) {
    *problem = Problem{packPath, L"cannot write the pack: " + SystemErrorText(error)};
    return false;
  }
  *packSize = pack.size();

  // The component decodes it with the manifest's size as the expected size;
  // so does this check.
  const HRESULT decoded = DecodeFile(packPath, checkPath, static_cast<DWORD>(bytes.size()));
  std::uint64_t size = 0;
  std::string decodedCrc;
  const bool read = SUCCEEDED(decoded) && SizeAndCrc(checkPath, &size, &decodedCrc);
  ::DeleteFileW(checkPath.c_str());
  if (!read || size != bytes.size() || decodedCrc != crc) {
    *problem = Problem{packPath, L"the pack does not decode back to the file with the component's decoder"};
    return false;
  }
  return true;
}

}  // namespace release
