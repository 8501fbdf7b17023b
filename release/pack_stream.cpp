/*
 * Compresses a file into a zlib stream chunk by chunk and checks that the result decodes again.
 * PackFile reads the source once, feeding the same bytes to the checksums and to the Deflater, and
 * writes whatever output comes back. CheckPack then decodes the pack into a scratch file and
 * compares its size and CRC, taken by StreamSizeAndCrc, with those PackFile recorded. It needs the
 * PackedFile of a successful PackFile call, and the pack must be closed by then, which it is once
 * PackFile returns.
 */
#include "release/pack_stream.h"

#include <windows.h>

#include <new>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/digests/crc32.h"
#include "foundation/digests/sha256.h"
#include "release/file_io.h"
#include "transfer/pack_decoder.h"
#include "transfer/zlib_api.h"

namespace release {
namespace {

constexpr int kBestCompression = 9;

handles::UniqueFile OpenToRead(const std::wstring& path) {
  // Write sharing is left out, so no one can open the file for writing and change it between two
  // chunks. Others may still read, rename or delete it.
  return handles::UniqueFile(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

bool WriteAll(HANDLE file, const unsigned char* bytes, std::size_t count, DWORD* error) {
  // A write may take fewer bytes than asked, so the rest is tried again. A count of 0 succeeds at
  // once, which PackFile relies on when the compressor has no output yet. A write of 0 bytes
  // counts as failure, or the loop would never end.
  while (count > 0) {
    DWORD written = 0;
    if (!::WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) {
      *error = ::GetLastError();
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

// The compressor's stream, ended on every path.
class Deflater {
 public:
  explicit Deflater(const zlib::DeflateFunctions& functions) : functions_(functions) {}
  ~Deflater() {
    // deflateEnd is only for a stream that deflateInit2 accepted, hence the flag.
    if (started_) functions_.end(&stream_);
  }
  // A copy would end the same stream a second time.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  int Start() {
    // zlib compares the stream size passed last with its own and refuses to start if the
    // structure's layout differs.
    const int status = functions_.init2(&stream_, kBestCompression, zlib::kDeflated, zlib::kWindowBits,
                                        zlib::kMemoryLevel, zlib::kDefaultStrategy, functions_.version(),
                                        static_cast<int>(sizeof(stream_)));
    started_ = status == zlib::kOk;
    return status;
  }
  zlib::Stream& stream() { return stream_; }
  int Deflate(int flush) { return functions_.deflate(&stream_, flush); }

 private:
  zlib::DeflateFunctions functions_;
  zlib::Stream stream_;
  bool started_ = false;
};

std::wstring Status(int status) { return L"zlib status " + std::to_wstring(status); }

}  // namespace

bool StreamSizeAndCrc(const std::wstring& path, std::uint64_t* size, std::string* crc) {
  handles::UniqueFile file = OpenToRead(path);
  if (!file) return false;
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(kStreamChunk);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The CRC starts at 0 and each call continues from the last value, so the chunk size does not
  // affect the result. An empty file succeeds with size 0 and CRC 0.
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

bool PackFile(const std::wstring& source, const std::wstring& packPath, PackedFile* packed, Problem* problem,
              bool withSha256) {
  const zlib::DeflateFunctions functions = zlib::Deflate();
  // Tested before any file is opened, so an existing pack is not emptied when there is no
  // compressor to replace it.
  if (functions.init2 == nullptr) {
    *problem = Problem{packPath, L"zlib1.dll beside orbil-release.exe is not bound, or has no deflate"};
    return false;
  }
  handles::UniqueFile in = OpenToRead(source);
  if (!in) {
    *problem = Problem{source, L"cannot read the file: " + SystemErrorText(::GetLastError())};
    return false;
  }
  // CREATE_ALWAYS empties an existing pack, so the source has to be open by now. Should both paths
  // name one file, this open fails, because the source handle does not share writing, and the
  // source stays intact.
  handles::UniqueFile out(
      ::CreateFileW(packPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) {
    *problem = Problem{packPath, L"cannot write the pack: " + SystemErrorText(::GetLastError())};
    return false;
  }
  std::vector<unsigned char> input;
  std::vector<unsigned char> output;
  try {
    input.resize(kStreamChunk);
    output.resize(kStreamChunk);
  } catch (const std::bad_alloc&) {
    *problem = Problem{packPath, L"out of memory: not even the buffers to pack the file"};
    return false;
  }
  Deflater deflater(functions);
  const int started = deflater.Start();
  if (started != zlib::kOk) {
    *problem = Problem{packPath, L"deflateInit2 failed with " + Status(started)};
    return false;
  }
  zlib::Stream& stream = deflater.stream();
  std::uint32_t crc = 0;
  checksum::Sha256 sha256;
  std::uint64_t size = 0;
  std::uint64_t packSize = 0;
  bool finished = false;
  while (!finished) {
    DWORD read = 0;
    if (!::ReadFile(in.get(), input.data(), static_cast<DWORD>(input.size()), &read, nullptr)) {
      *problem = Problem{source, L"cannot read the file: " + SystemErrorText(::GetLastError())};
      return false;
    }
    // Size, CRC and SHA-256 describe the source bytes, not the compressed ones. CheckPack depends
    // on this when it compares them with the decoded file.
    crc = checksum::Crc32(crc, input.data(), read);
    if (withSha256) sha256.Update(input.data(), read);
    size += read;
    // A read of 0 bytes is the end of the source and asks zlib to finish the stream. An empty
    // source goes straight to this step and still gives a complete pack.
    const int flush = read == 0 ? zlib::kFinish : zlib::kNoFlush;
    stream.nextIn = input.data();
    stream.availIn = read;
    // Every output the compressor has for this input, until it wants more.
    do {
      stream.nextOut = output.data();
      stream.availOut = static_cast<unsigned int>(output.size());
      const int status = deflater.Deflate(flush);
      // kBufferTooSmall is no error here. If the last pass filled the buffer exactly and nothing
      // was left, the next call makes no progress and reports this, with 0 bytes produced.
      if (status != zlib::kOk && status != zlib::kStreamEnd && status != zlib::kBufferTooSmall) {
        *problem = Problem{packPath, L"deflate failed with " + Status(status)};
        return false;
      }
      // The output buffer is offered whole on each pass, so what is no longer available was
      // produced: 100 offered and 30 left means 70 to write.
      const std::size_t produced = output.size() - stream.availOut;
      DWORD error = 0;
      if (!WriteAll(out.get(), output.data(), produced, &error)) {
        *problem = Problem{packPath, L"cannot write the pack: " + SystemErrorText(error)};
        return false;
      }
      packSize += produced;
      // A full buffer may mean more output is waiting, so the inner loop goes on; room left over
      // means this input is used up. Only kStreamEnd ends the outer loop, since the stream's last
      // bytes come after the last input.
      finished = status == zlib::kStreamEnd;
    } while (stream.availOut == 0 && !finished);
  }
  // Filled only when the whole pack is written; on failure *packed stays as the caller gave it.
  packed->size = size;
  packed->crc = checksum::Crc32Hex(crc);
  packed->packSize = packSize;
  if (withSha256) {
    const checksum::Sha256::Digest digest = sha256.Finish();
    packed->sha256.assign(digest.begin(), digest.end());
  }
  return true;
}

bool CheckPack(const std::wstring& packPath, const std::wstring& checkPath, std::uint64_t expectedSize,
               const PackedFile& file, Problem* problem) {
  const HRESULT decoded = DecodeFile(packPath, checkPath, static_cast<DWORD>(expectedSize));
  std::uint64_t size = 0;
  std::string crc;
  // The scratch file is read only if decoding succeeded, but the delete that follows runs either
  // way, before any return. checkPath must therefore never name a file worth keeping.
  const bool read = SUCCEEDED(decoded) && StreamSizeAndCrc(checkPath, &size, &crc);
  ::DeleteFileW(checkPath.c_str());
  // Told apart from a bad pack because the remedy differs: here the file is too large for the
  // decoder, while below the pack's content is wrong.
  if (decoded == E_OUTOFMEMORY) {
    *problem = Problem{packPath, L"out of memory: the component's decoder, which holds the pack and the file in "
                                 L"memory at once, cannot decode it in this 32-bit process (" +
                                     std::to_wstring(file.size) + L" bytes from " + std::to_wstring(file.packSize) +
                                     L"), and a machine could not either"};
    return false;
  }
  if (!read || size != file.size || crc != file.crc) {
    *problem = Problem{packPath, L"the pack does not decode back to the file with the component's decoder"};
    return false;
  }
  return true;
}

}  // namespace release
