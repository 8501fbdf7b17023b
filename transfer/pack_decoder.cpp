#include "transfer/pack_decoder.h"

#include <cstdint>
#include <string>

#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "transfer/pack_inflate.h"
#include "transfer/zlib_api.h"

namespace {

using packinflate::Buffer;

HRESULT FileSize(HANDLE file, uint64_t* size) {
  LARGE_INTEGER value;
  if (!::GetFileSizeEx(file, &value)) return result::FailureFromLastError();
  *size = static_cast<uint64_t>(value.QuadPart);
  return S_OK;
}

HRESULT ReadAll(HANDLE file, unsigned char* bytes, DWORD size) {
  DWORD done = 0;
  while (done < size) {
    DWORD read = 0;
    if (!::ReadFile(file, bytes + done, size - done, &read, nullptr)) return result::FailureFromLastError();
    if (read == 0) return E_FAIL;  // the file shrank while it was read
    done += read;
  }
  return S_OK;
}

HRESULT WriteAll(HANDLE file, const unsigned char* bytes, DWORD size) {
  DWORD done = 0;
  while (done < size) {
    DWORD written = 0;
    if (!::WriteFile(file, bytes + done, size - done, &written, nullptr)) return result::FailureFromLastError();
    if (written == 0) return E_FAIL;
    done += written;
  }
  return S_OK;
}

// The decoded size must be the one the manifest gives, when it gives one.
HRESULT CheckDecodedSize(HANDLE target, const std::wstring& targetPath, const std::wstring& packPath,
                         DWORD expectedSize) {
  if (expectedSize == 0) return S_OK;
  uint64_t written = 0;
  const HRESULT hr = FileSize(target, &written);
  if (FAILED(hr)) return hr;
  if (written != expectedSize) {
    GetLog()->WriteLog(L"DecodeFile Error with size dstFile = %s srcFile = %s dst = %d cur = %d", targetPath.c_str(),
                       packPath.c_str(), static_cast<int>(expectedSize), static_cast<int>(written));
    return E_FAIL;
  }
  return S_OK;
}

// Past the room the manifest gives it, or the limit of one of unknown size.
void LogTooLarge(const std::wstring& targetPath, const std::wstring& packPath, const PackLimits& limits) {
  const std::uint64_t room = limits.expectedSize != 0 ? limits.expectedSize : limits.maxDecoded;
  GetLog()->WriteLog(L"DecodeFile Error with size dstFile = %s srcFile = %s dst = %d cur > %I64u", targetPath.c_str(),
                     packPath.c_str(), static_cast<int>(limits.expectedSize), room);
}

// The target created anew, then the pack decoded into it: a pack that does
// not decode leaves an empty target rather than the previous one.
HRESULT DecodePackInto(const unsigned char* pack, DWORD packSize, bool tooLarge, const std::wstring& targetPath,
                       const std::wstring& packPath, const PackLimits& limits) {
  const DWORD expectedSize = limits.expectedSize;
  handles::UniqueFile target(::CreateFileW(targetPath.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!target) return result::FailureFromLastError();
  if (tooLarge) return E_FAIL;
  // An empty pack holds no zlib stream, not even that of an empty file: with
  // a size to expect (an empty answer where a file was due), it must not
  // pass as decoded.
  if (packSize == 0) return CheckDecodedSize(target.get(), targetPath, packPath, expectedSize);
  if (packSize > packinflate::kMaxPackSize || packSize > limits.maxPackBytes) return E_FAIL;

  Buffer output;
  std::uint32_t outputSize = 0;
  const packinflate::DecodeStatus decoded = packinflate::Decode(zlib::Uncompress(), pack, packSize, expectedSize,
                                                                limits.maxDecoded, &output, &outputSize);
  if (decoded == packinflate::DecodeStatus::kOutOfMemory) return E_OUTOFMEMORY;
  if (decoded == packinflate::DecodeStatus::kTooLarge) {
    LogTooLarge(targetPath, packPath, limits);
    return E_FAIL;
  }
  if (decoded != packinflate::DecodeStatus::kDecoded) return E_FAIL;

  const HRESULT hr = WriteAll(target.get(), output.get(), outputSize);
  if (FAILED(hr)) return hr;
  return CheckDecodedSize(target.get(), targetPath, packPath, expectedSize);
}

}  // namespace

PackLimits PackLimits::ForFile(DWORD expectedSize) {
  PackLimits limits;
  limits.expectedSize = expectedSize;
  limits.maxDecoded = expectedSize != 0 ? expectedSize : packinflate::kMaxDecodedSize;
  limits.maxPackBytes = expectedSize != 0 ? packinflate::PackBound(expectedSize) : packinflate::kMaxPackSize;
  return limits;
}

PackLimits PackLimits::ForManifest() {
  PackLimits limits;
  limits.maxDecoded = settings::ManifestMaxBytes();
  limits.maxPackBytes = settings::ManifestPackMaxBytes();
  return limits;
}

HRESULT BindDecompressor() {
  // Reached from interface operations: building the path may run out of
  // memory, which must come back as a code.
  return result::Guard([] { return zlib::Bind(path::Join(folders::HostFolder(), L"zlib1.dll")); });
}

HRESULT ReleaseDecompressor() {
  zlib::Release();
  return S_OK;
}

HRESULT DecodeFile(const std::wstring& packPath, const std::wstring& targetPath, DWORD expectedSize) {
  return DecodeFile(packPath, targetPath, PackLimits::ForFile(expectedSize));
}

HRESULT DecodeFile(const std::wstring& packPath, const std::wstring& targetPath, const PackLimits& limits) {
  if (zlib::Uncompress() == nullptr) return E_NOINTERFACE;

  handles::UniqueFile pack(::CreateFileW(packPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!pack) return result::FailureFromLastError();
  uint64_t packSize64 = 0;
  HRESULT hr = FileSize(pack.get(), &packSize64);
  if (FAILED(hr)) return hr;
  // Too large to read: the target is made all the same, empty, as for a
  // stream that does not decode.
  if (packSize64 > packinflate::kMaxPackSize || packSize64 > limits.maxPackBytes) {
    return DecodePackInto(nullptr, 0, true, targetPath, packPath, limits);
  }
  const DWORD packSize = static_cast<DWORD>(packSize64);
  Buffer packBytes = packinflate::Allocate(packSize);
  if (!packBytes) return E_OUTOFMEMORY;
  hr = ReadAll(pack.get(), packBytes.get(), packSize);
  if (FAILED(hr)) return hr;
  pack.reset();
  return DecodePackInto(packBytes.get(), packSize, false, targetPath, packPath, limits);
}

HRESULT DecodeBytesToFile(const unsigned char* pack, DWORD packSize, const std::wstring& targetPath,
                          const PackLimits& limits) {
  if (zlib::Uncompress() == nullptr) return E_NOINTERFACE;
  return DecodePackInto(pack, packSize, false, targetPath, targetPath + L".pack", limits);
}

HRESULT DecodeBytes(const std::string& pack, const PackLimits& limits, std::string* decoded, const std::wstring& name,
                    HRESULT undecodable) {
  const zlib::UncompressFn uncompress = zlib::Uncompress();
  if (uncompress == nullptr) return E_NOINTERFACE;
  // No stream at all is no file, not even an empty one.
  if (pack.size() > packinflate::kMaxPackSize || pack.size() > limits.maxPackBytes) return E_FAIL;
  if (pack.empty()) return undecodable;
  Buffer output;
  std::uint32_t outputSize = 0;
  const packinflate::DecodeStatus status =
      packinflate::Decode(uncompress, reinterpret_cast<const unsigned char*>(pack.data()),
                          static_cast<std::uint32_t>(pack.size()), limits.expectedSize, limits.maxDecoded, &output,
                          &outputSize);
  if (status == packinflate::DecodeStatus::kOutOfMemory) return E_OUTOFMEMORY;
  if (status == packinflate::DecodeStatus::kTooLarge) {
    LogTooLarge(name, name + L".pack", limits);
    return E_FAIL;
  }
  if (status != packinflate::DecodeStatus::kDecoded) return undecodable;
  if (limits.expectedSize != 0 && outputSize != limits.expectedSize) return undecodable;
  return result::Guard([&]() -> HRESULT {
    decoded->assign(reinterpret_cast<const char*>(output.get()), outputSize);
    return S_OK;
  });
}
