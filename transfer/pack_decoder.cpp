#include "transfer/pack_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "foundation/handles.h"
#include "foundation/log_file.h"
#include "foundation/path_string.h"
#include "foundation/result.h"
#include "product/product_folders.h"
#include "transfer/zlib_api.h"

namespace {

constexpr uint64_t kMaxPackSize = 1000000000;
constexpr uint64_t kMaxDecodedSize = 1000000000;
constexpr DWORD kFirstCapacityWhenUnknown = 1000000;

struct FreeBuffer {
  void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using Buffer = std::unique_ptr<unsigned char[], FreeBuffer>;

// Zero-filled, or null when memory runs out. calloc hands out large blocks
// as fresh zero pages instead of clearing them byte by byte, which would
// cost a pass over the whole output before zlib writes it.
Buffer AllocateZeroed(std::size_t size) {
  return Buffer(static_cast<unsigned char*>(std::calloc(size == 0 ? 1 : size, 1)));
}

// Filled from the file at once, so no need to clear it first.
Buffer Allocate(std::size_t size) { return Buffer(static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size))); }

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

// Decodes the whole stream, growing the output by doubling until it fits.
HRESULT Inflate(zlib::UncompressFn uncompress, const unsigned char* pack, DWORD packSize, DWORD capacity,
                Buffer* output, DWORD* outputSize) {
  for (;;) {
    Buffer buffer = AllocateZeroed(capacity);
    if (!buffer) return E_OUTOFMEMORY;
    unsigned long length = capacity;
    const int z = uncompress(buffer.get(), &length, pack, packSize);
    if (z == zlib::kOk) {
      *output = std::move(buffer);
      *outputSize = static_cast<DWORD>(length);
      return S_OK;
    }
    if (z != zlib::kBufferTooSmall) return E_FAIL;  // corrupt stream or zlib out of memory
    const uint64_t doubled = static_cast<uint64_t>(capacity) * 2;
    if (doubled > kMaxDecodedSize) return E_FAIL;
    capacity = static_cast<DWORD>(doubled);
  }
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

}  // namespace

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
  const zlib::UncompressFn uncompress = zlib::Uncompress();
  if (uncompress == nullptr) return E_NOINTERFACE;

  handles::UniqueFile pack(::CreateFileW(packPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!pack) return result::FailureFromLastError();
  // Created before decoding, so a pack that does not decode leaves an empty
  // target rather than the previous one.
  handles::UniqueFile target(::CreateFileW(targetPath.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!target) return result::FailureFromLastError();

  uint64_t packSize64 = 0;
  HRESULT hr = FileSize(pack.get(), &packSize64);
  if (FAILED(hr)) return hr;
  // An empty pack holds no zlib stream, not even that of an empty file: with
  // a size to expect (an empty answer where a file was due), it must not
  // pass as decoded.
  if (packSize64 == 0) return CheckDecodedSize(target.get(), targetPath, packPath, expectedSize);
  if (packSize64 > kMaxPackSize) return E_FAIL;
  const DWORD packSize = static_cast<DWORD>(packSize64);

  Buffer packBytes = Allocate(packSize);
  if (!packBytes) return E_OUTOFMEMORY;
  hr = ReadAll(pack.get(), packBytes.get(), packSize);
  if (FAILED(hr)) return hr;

  // A correct expected size decodes in one call. A size beyond the output
  // limit is refused before a buffer of that size is asked for.
  if (expectedSize > kMaxDecodedSize) return E_FAIL;
  DWORD capacity = expectedSize;
  if (capacity == 0) capacity = packSize > kFirstCapacityWhenUnknown ? packSize : kFirstCapacityWhenUnknown;

  Buffer output;
  DWORD outputSize = 0;
  hr = Inflate(uncompress, packBytes.get(), packSize, capacity, &output, &outputSize);
  packBytes.reset();
  if (FAILED(hr)) return hr;

  hr = WriteAll(target.get(), output.get(), outputSize);
  if (FAILED(hr)) return hr;

  return CheckDecodedSize(target.get(), targetPath, packPath, expectedSize);
}
