#include "transfer/web_file.h"

#include "foundation/base/result.h"
#include "foundation/files/log_file.h"

namespace {

// Read and write data, attributes and extended attributes, with the standard
// rights a file needs to be sized and closed.
constexpr DWORD kWebFileAccess = 0x0012019F;

// Offsets are unsigned 32-bit: bodies up to 4 GB less one byte.
HRESULT SetPosition(HANDLE file, DWORD offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  if (!::SetFilePointerEx(file, distance, nullptr, FILE_BEGIN)) return result::FailureFromLastError();
  return S_OK;
}

}  // namespace

HRESULT CZrUpdWebFileBase::Reset(BOOL computeDigest) {
  digestOn_ = computeDigest;
  md5_.Reset();
  return S_OK;
}

HRESULT CZrUpdWebFileBase::GetDigest(std::wstring* digest) {
  if (!digestOn_) return E_FAIL;
  if (digest == nullptr) return E_POINTER;
  // Finished on a copy, so asking twice gives the same answer.
  checksum::Md5 finished = md5_;
  const std::string hex = finished.FinishHex();
  digest->assign(hex.begin(), hex.end());
  return S_OK;
}

HRESULT CZrUpdWebFile::Begin(DWORD totalLength) {
  file_.reset();
  if (totalLength > sizeLimit_) {
    GetLog()->WriteLog(L"CZrUpdWebFile: %s would be %u bytes, more than the %I64u it may have", path_.c_str(),
                       totalLength, sizeLimit_);
    return result::FromWin32(ERROR_FILE_TOO_LARGE);
  }
  file_.reset(::CreateFileW(path_.c_str(), kWebFileAccess, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  if (!file_) return result::FailureFromLastError();
  created_ = true;
  // Sized before any byte arrives: a full disk fails here, not mid-body.
  const HRESULT hr = SetPosition(file_.get(), totalLength);
  if (FAILED(hr)) return hr;
  if (!::SetEndOfFile(file_.get())) return result::FailureFromLastError();
  return S_OK;
}

HRESULT CZrUpdWebFile::Seek(DWORD offset) { return SetPosition(file_.get(), offset); }

HRESULT CZrUpdWebFile::Write(const BYTE* bytes, DWORD count) {
  DWORD written = 0;
  // Cleared first, so that a short write reports its own error, not one
  // left over from an earlier call.
  ::SetLastError(ERROR_SUCCESS);
  if (!::WriteFile(file_.get(), bytes, count, &written, nullptr)) return result::FailureFromLastError();
  if (written != count) {
    // A file that takes fewer bytes than given has run out of room; the
    // system does not always say so.
    const DWORD error = ::GetLastError();
    return result::FromWin32(error != ERROR_SUCCESS ? error : ERROR_DISK_FULL);
  }
  AddToDigest(bytes, count);
  return S_OK;
}

HRESULT CZrUpdWebFile::End() {
  file_.reset();
  return S_OK;
}
